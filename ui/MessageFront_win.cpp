// The message-box front end every other module calls: default captions and
// buttons, the bold title header of mode 0, right-to-left for the Hebrew and
// Arabic charsets, the greyed close of mode 2, and a short pause for the
// message queue after the box has gone.
#include <windows.h>

#include "common/Utils.h"
#include "ui/VelMsgBox.h"

int ShowMessageBox(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
                   int charset, uint32_t flags, int timeoutMs) {
  flags = ComposeMessageFlags(mode, charset, flags);
  const std::string shown = mode == 0 ? WithTitleHeader(text, caption) : text;
  const uintptr_t ownerMode = OwnerFromMode(mode);
  const HWND owner = ownerMode != 0 ? reinterpret_cast<HWND>(ownerMode) : GetActiveWindow();
  const int result = MarkupMessageBox(owner, shown, caption, buttons, flags, timeoutMs);
  WaitWithMessages(0, 100);
  return result;
}

void ShowError(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
               int charset) {
  std::string c = caption, b = buttons;
  FillMessageDefaults(MessageKind::Error, c, b);
  ShowMessageBox(mode, text, c, b, charset, kMbIconHand | kMbOk, 0);
}

void ShowAttention(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
                   int charset, int timeoutMs) {
  std::string c = caption, b = buttons;
  FillMessageDefaults(MessageKind::Attention, c, b);
  ShowMessageBox(mode, text, c, b, charset, kMbIconExclamation | kMbOk, timeoutMs);
}

bool AskYesNo(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
              int charset, int timeoutMs) {
  std::string c = caption, b = buttons;
  FillMessageDefaults(MessageKind::Confirm, c, b);
  return ShowMessageBox(mode, text, c, b, charset, kMbIconQuestion | kMbYesNo, timeoutMs) == kIdYes;
}

bool AskOkCancel(uintptr_t mode, const std::string& text, const std::string& caption, const std::string& buttons,
                 int charset) {
  std::string c = caption, b = buttons;
  FillMessageDefaults(MessageKind::Confirm, c, b);
  return ShowMessageBox(mode, text, c, b, charset, kMbIconQuestion | kMbOkCancel, 0) == kIdOk;
}
