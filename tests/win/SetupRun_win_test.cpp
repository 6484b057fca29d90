// The rights a run folder is made with: what an elevated launcher runs from
// it must not be changeable by the user's other programs.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "package/SetupRun_win.h"

namespace {

// Returns "?" when conversion fails, so such an entry can never match the expected sets and the
// test fails. The string from ConvertSidToStringSidA is allocated by the system and must be
// released with LocalFree.
std::string SidText(PSID sid) {
  char* text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "?";
  std::string result(text);
  LocalFree(text);
  return result;
}

// Walks every entry of the folder's access list and sorts each SID into those holding any change
// right and those that may only read.
TEST(RunFolderSecurity, OnlyTheSystemTheAdministratorsAndTheOwnerMayChangeIt) {
  TRunFolderSecurity rights;
  SECURITY_ATTRIBUTES* attributes = rights.get();
  ASSERT_NE(attributes, nullptr) << "the system reads the rights";
  PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;

  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  // SE_DACL_PROTECTED blocks entries that would otherwise be inherited from the parent folder.
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing comes from the user's temporary folder";

  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl != nullptr) << "a missing list would let everyone in";

  // Any one of these bits counts as a change right, including rewriting the rights themselves
  // (WRITE_DAC) or taking ownership (WRITE_OWNER).
  constexpr DWORD kChange = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES |
                            FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;
  std::set<std::string> mayChange, mayOnlyRead;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
    // Only allow entries are accepted. The cast above matches only that entry layout, so a deny or
    // object entry fails here before its fields are read.
    ASSERT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(ace->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
              OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)
        << "files and folders made in it get the same";
    // SidStart is the first DWORD of the SID, which is stored inline in the entry itself.
    const std::string sid = SidText(const_cast<DWORD*>(&ace->SidStart));
    if (ace->Mask & kChange) {
      mayChange.insert(sid);
    } else {
      // A read-only entry must still grant the full generic read and execute rights, not just some
      // of their bits.
      EXPECT_EQ(ace->Mask & (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE), FILE_GENERIC_READ | FILE_GENERIC_EXECUTE);
      mayOnlyRead.insert(sid);
    }
  }
  // Local System, Administrators, Owner Rights; Users read and run.
  EXPECT_EQ(mayChange, (std::set<std::string>{"S-1-5-18", "S-1-5-32-544", "S-1-3-4"}));
  EXPECT_EQ(mayOnlyRead, (std::set<std::string>{"S-1-5-32-545"}));
}

}  // namespace
