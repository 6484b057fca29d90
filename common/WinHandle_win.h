// Small move-only owners for Win32 handles, so every path out of a routine
// closes what it opened: kernel handles, find handles, registry keys, loaded
// libraries, GDI objects, device contexts, icons and global atoms.
#pragma once

#include <windows.h>

#include <utility>

template <class Traits>
class WinOwner {
 public:
  using Handle = typename Traits::Handle;

  WinOwner() = default;
  explicit WinOwner(Handle h) : h_(h) {}
  ~WinOwner() { reset(); }
  WinOwner(const WinOwner&) = delete;
  WinOwner& operator=(const WinOwner&) = delete;
  WinOwner(WinOwner&& other) noexcept : h_(other.release()) {}
  WinOwner& operator=(WinOwner&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Handle get() const { return h_; }
  explicit operator bool() const { return Traits::Valid(h_); }
  Handle release() {
    Handle h = h_;
    h_ = Traits::Empty();
    return h;
  }
  void reset(Handle h = Traits::Empty()) {
    if (Traits::Valid(h_)) Traits::Close(h_);
    h_ = h;
  }
  // For APIs that fill a handle through a pointer.
  Handle* put() {
    reset();
    return &h_;
  }

 private:
  Handle h_ = Traits::Empty();
};

// Kernel objects: files, processes, threads, events. Both nullptr and
// INVALID_HANDLE_VALUE mean "none".
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { CloseHandle(h); }
};
using UniqueHandle = WinOwner<KernelHandleTraits>;

struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle Empty() { return INVALID_HANDLE_VALUE; }
  static bool Valid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { FindClose(h); }
};
using FindHandle = WinOwner<FindHandleTraits>;

// Registry keys; the predefined roots are never closed.
struct RegKeyTraits {
  using Handle = HKEY;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { RegCloseKey(h); }
};
using RegKey = WinOwner<RegKeyTraits>;

// A library loaded with LoadLibrary, freed again.
struct LibraryTraits {
  using Handle = HMODULE;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { FreeLibrary(h); }
};
using LibraryHandle = WinOwner<LibraryTraits>;

// Fonts, brushes, pens, bitmaps, regions.
template <class T>
struct GdiTraits {
  using Handle = T;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DeleteObject(h); }
};
template <class T>
using GdiObject = WinOwner<GdiTraits<T>>;
using FontHandle = GdiObject<HFONT>;
using BrushHandle = GdiObject<HBRUSH>;
using PenHandle = GdiObject<HPEN>;
using BitmapHandle = GdiObject<HBITMAP>;

// A device context made with CreateCompatibleDC or CreateDC.
struct MemoryDcTraits {
  using Handle = HDC;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DeleteDC(h); }
};
using MemoryDc = WinOwner<MemoryDcTraits>;

struct IconTraits {
  using Handle = HICON;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { DestroyIcon(h); }
};
using IconHandle = WinOwner<IconTraits>;

// A global atom this process added (GlobalAddAtom) and deletes again.
struct GlobalAtomTraits {
  using Handle = ATOM;
  static Handle Empty() { return 0; }
  static bool Valid(Handle h) { return h != 0; }
  static void Close(Handle h) { GlobalDeleteAtom(h); }
};
using GlobalAtom = WinOwner<GlobalAtomTraits>;

// The device context of a window (GetDC), released to that window.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// Selects an object into a device context and puts the old one back.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? SelectObject(dc, object) : nullptr) {}
  ~SelectedObject() {
    if (old_) SelectObject(dc_, old_);
  }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// Sets the process's error mode for a scope (e.g. no file-error box while a
// library or a removable drive is probed).
class ScopedErrorMode {
 public:
  explicit ScopedErrorMode(UINT mode) : old_(SetErrorMode(mode)) {}
  ~ScopedErrorMode() { SetErrorMode(old_); }
  ScopedErrorMode(const ScopedErrorMode&) = delete;
  ScopedErrorMode& operator=(const ScopedErrorMode&) = delete;

 private:
  UINT old_;
};
