// Drives and reads Velbo7TInfo's windows from another process of the same Wine session, the way a
// user would reach them: finds the main dialog by its caption, types into the port field, presses
// the button, reads and closes the boxes that come up. Prints what it sees, one item a line, for
// tools/dialog-e2e.sh to compare; exits 2 when something it waits for does not appear.
// The layout is not written here: each dialog is compared with its template in the program file
// that VELBO_DIALOG_PROGRAM names, and only what differs from the template is printed.
//
//   probe dialog             the main dialog: class, styles, caption, size in dialog units
//   probe controls           the main dialog's controls, in tab order
//   probe state              port field text, focused control, selection, up-down range
//   probe press TEXT         put TEXT into the port field, press the button, print the first box
//   probe click              press the button, the field as it is; print the first box
//   probe close-box          the title bar's close box (the system command Close)
//   probe type TEXT          focus the port field and put TEXT into it
//   probe box                wait for a box owned by the main dialog and print it
//   probe close              press OK on the open box and wait until it is gone
//   probe nobox MS           succeed only if no box comes up within MS milliseconds
//   probe about open|show    open the About box by the system menu's command (or find the one
//                            already open) and print it
//   probe about-close KEY    close the About box with "ok" or "esc"
//   probe spin               the up-down's arrows clicked on 100 (up) and 0 (down): the field
//   probe key NAME           send the port field's thread a key: tab, enter, esc
//   probe sysmenu ACTION     open the system menu; then "last" (Up, Enter) or "esc"
//   probe gone MS            succeed when the main dialog has closed within MS milliseconds
// windows.h first: the other system headers build on it.
#include <windows.h>
// clang-format off
#include <commctrl.h>
#include <fcntl.h>
#include <io.h>
// clang-format on

#include <cstdio>
#include <string>

#include "HexText.h"
#include "ProbeWindows.h"
#include "ProgramTemplate.h"
#include "resource.h"

namespace {

using namespace probe;

// How long to wait for a window to come up or go: long, since a 32-bit program runs emulated
// under Wine here and a loaded machine makes each step take seconds; every wait ends early.
constexpr DWORD kWaitMs = 60000;
constexpr int kBoxTextId = 0xFFFF;  // the text of a message box

// The two dialogs as the program under test was built: its own templates.
struct Templates {
  restest::DialogTemplate main;
  restest::DialogTemplate about;
};

void Line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Fail(const std::string& what) {
  Line("error " + what);
  return 2;
}

std::wstring Wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

HWND MainDialog(const Templates& built) { return WaitForDialog(Wide(built.main.title), kWaitMs); }

std::string Quoted(const std::wstring& text) { return "\"" + Escaped(text) + "\""; }

// How the running window differs from its template: "template" when it does not; the bits it has
// more and those it lacks.
std::string Delta(uint32_t live, uint32_t built) {
  std::string out = "template";
  if (live & ~built) out += "+" + Hex32(live & ~built);
  if (built & ~live) out += "-" + Hex32(built & ~live);
  return out;
}
std::string Delta(int live, int built) { return live == built ? "template" : std::to_string(live); }

std::string TextDelta(const std::wstring& live, const restest::SzOrOrd& built) {
  if (!built.isOrdinal && live == Wide(built.name)) return "template";
  return Quoted(live);
}

unsigned long Style(HWND w) { return static_cast<unsigned long>(GetWindowLongW(w, GWL_STYLE)); }
unsigned long ExStyle(HWND w) { return static_cast<unsigned long>(GetWindowLongW(w, GWL_EXSTYLE)); }

// The control an up-down control is bound to, as " buddy=#N", N its place in the tab order;
// nothing for other controls.
std::string Buddy(HWND control, const std::vector<HWND>& children) {
  if (ClassName(control) != L"msctls_updown32") return {};
  auto buddy = reinterpret_cast<HWND>(SendMessageW(control, UDM_GETBUDDY, 0, 0));
  for (std::size_t i = 0; i < children.size(); ++i)
    if (children[i] == buddy) return " buddy=#" + std::to_string(i + 1);
  return " buddy=none";
}

// One line per control, in tab order, each against the template's control of the same place:
// class, id, styles, position and size in dialog units, text; "template" where they agree.
int PrintControls(HWND dialog, const restest::DialogTemplate& built) {
  int baseX = 0, baseY = 0;
  if (!BaseUnits(dialog, built.cx, built.cy, baseX, baseY))
    return Fail("client area is not the template's size for any base unit");
  const std::vector<HWND> children = Children(dialog);
  for (std::size_t i = 0; i < children.size() && i < built.controls.size(); ++i) {
    HWND child = children[i];
    const restest::DialogControl& c = built.controls[i];
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    const std::wstring liveClass = ClassName(child);
    Line("control #" + std::to_string(i + 1) +
         " class=" + (liveClass == ClassOf(c) ? "template" : Utf8(liveClass)) +
         " id=" + Delta(static_cast<short>(GetDlgCtrlID(child)), static_cast<short>(c.id)) +
         " style=" + Delta(Style(child), c.style) + " exstyle=" + Delta(ExStyle(child), c.exStyle) +
         " x=" + Delta(ToDlu(r.left, baseX, 4), c.x) + " y=" + Delta(ToDlu(r.top, baseY, 8), c.y) +
         " w=" + Delta(ToDlu(r.right - r.left, baseX, 4), c.cx) +
         " h=" + Delta(ToDlu(r.bottom - r.top, baseY, 8), c.cy) +
         " text=" + TextDelta(Text(child), c.text) + Buddy(child, children));
  }
  if (children.size() != built.controls.size())
    return Fail(std::to_string(children.size()) + " controls, the template has " +
                std::to_string(built.controls.size()));
  return 0;
}

void PrintWindow(const char* kind, HWND window, const restest::DialogTemplate& built) {
  Line(std::string(kind) + " class=" + Utf8(ClassName(window)) + " style=" +
       Delta(Style(window), built.style) + " exstyle=" + Delta(ExStyle(window), built.exStyle) +
       " caption=" + TextDelta(Text(window), restest::SzOrOrd::ofName(built.title)));
}

int PrintBox(HWND box) {
  HWND textControl = GetDlgItem(box, kBoxTextId);
  if (!textControl) return Fail("box without its text control");
  bool icon = false;
  for (HWND child : Children(box))
    if (ClassName(child) == L"static" && (Style(child) & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child) && SendMessageW(child, STM_GETICON, 0, 0) != 0)
      icon = true;
  Line("box caption=" + Quoted(Text(box)) + " text=" + Quoted(Text(textControl)) +
       " icon=" + (icon ? "yes" : "no"));
  return 0;
}

void SetPortText(HWND dialog, const std::wstring& text) {
  SendMessageW(GetDlgItem(dialog, IDC_PORT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Posted, not sent: the button's handler shows a modal box and returns only when it is closed.
void PostKey(HWND window, WPARAM key) {
  PostMessageW(window, WM_KEYDOWN, key, 1);
  PostMessageW(window, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

int Dialog(const Templates& built) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  PrintWindow("dialog", dialog, built.main);
  int baseX = 0, baseY = 0;
  if (!BaseUnits(dialog, built.main.cx, built.main.cy, baseX, baseY))
    return Fail("main dialog is not the template's size for any base unit");
  Line("dialog size=template base=" + std::to_string(baseX) + "," + std::to_string(baseY));
  return 0;
}

int Controls(const Templates& built) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  return PrintControls(dialog, built.main);
}

int State(const Templates& built) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  HWND field = GetDlgItem(dialog, IDC_PORT);
  HWND focus = FocusOf(dialog);
  const auto selection = static_cast<DWORD>(SendMessageW(field, EM_GETSEL, 0, 0));
  const auto range =
      static_cast<DWORD>(SendMessageW(GetDlgItem(dialog, IDC_SPIN), UDM_GETRANGE, 0, 0));
  Line("state field=" + Quoted(Text(field)) +
       " focus=" + std::to_string(focus ? static_cast<short>(GetDlgCtrlID(focus)) : 0) +
       " selection=" + std::to_string(LOWORD(selection)) + "," + std::to_string(HIWORD(selection)) +
       " range=" + std::to_string(static_cast<short>(HIWORD(range))) + ".." +
       std::to_string(static_cast<short>(LOWORD(range))) +
       " active=" + (ActiveOf(dialog) == dialog ? "yes" : "no") +
       " foreground=" + (GetForegroundWindow() == dialog ? "yes" : "no"));
  return 0;
}

// `text` null: the field is left as it is.
int Press(const Templates& built, const std::wstring* text) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  if (text) SetPortText(dialog, *text);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDC_CHECK_LINK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_CHECK_LINK)));
  HWND box = WaitForOwnedBox(dialog, kWaitMs);
  if (!box) return Fail("no box after pressing the button");
  return PrintBox(box);
}

// As a user clicking into the field and typing: the field gets the focus, then the text.
int Type(const Templates& built, const std::wstring& text) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  HWND field = GetDlgItem(dialog, IDC_PORT);
  PostMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
  const DWORD start = GetTickCount();
  while (FocusOf(dialog) != field && GetTickCount() - start < kWaitMs) Sleep(50);
  if (FocusOf(dialog) != field) return Fail("the port field did not get the focus");
  SetPortText(dialog, text);
  Line("typed " + Quoted(text));
  return 0;
}

int Box(const Templates& built) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  HWND box = WaitForOwnedBox(dialog, kWaitMs);
  if (!box) return Fail("no box");
  return PrintBox(box);
}

int Close(const Templates& built) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  HWND box = WaitForOwnedBox(dialog, kWaitMs);
  if (!box) return Fail("no box to close");
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  // A box is hidden before it is destroyed, and the dialog gets its activation and focus back
  // after that, through the display server: until then a key finds no control of the dialog to go
  // to. Done when the dialog takes keys again, or the program has shown its next box.
  if (!WaitDestroyed(box, kWaitMs)) return Fail("box still open");
  const DWORD start = GetTickCount();
  while (!WaitForInput(dialog, 0) && !WaitForOwnedBox(dialog, 0)) {
    if (GetTickCount() - start > kWaitMs) return Fail("the dialog did not get the focus back");
    Sleep(50);
  }
  Line("closed");
  return 0;
}

int NoBox(const Templates& built, DWORD ms) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  HWND box = WaitForOwnedBox(dialog, ms);
  if (box) {
    PrintBox(box);
    return Fail("a box came up");
  }
  Line("nobox");
  return 0;
}

int About(const Templates& built, const std::string& how) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  if (how == "open") PostMessageW(dialog, WM_SYSCOMMAND, IDM_ABOUTBOX, 0);
  HWND about = WaitForOwnedBox(dialog, kWaitMs);
  if (!about) return Fail("no About box");
  PrintWindow("about", about, built.about);
  Line(std::string("about main-enabled=") + (IsWindowEnabled(dialog) ? "yes" : "no"));
  return PrintControls(about, built.about);
}

int AboutClose(const Templates& built, const std::string& how) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  HWND about = WaitForOwnedBox(dialog, kWaitMs);
  if (!about) return Fail("no About box");
  if (how == "esc") {
    HWND focus = FocusOf(about);
    PostKey(focus ? focus : about, VK_ESCAPE);
  } else {
    PostMessageW(about, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(about, IDOK)));
  }
  if (!WaitGone(about, kWaitMs)) return Fail("About box still open");
  Line(std::string("about closed main-enabled=") + (IsWindowEnabled(dialog) ? "yes" : "no"));
  return 0;
}

// The field after one click on the up-down control's upper (up) or lower (down) arrow, from
// `start`; every change seen within a second is kept, so a second step would show.
std::wstring AfterClick(HWND field, HWND spin, const std::wstring& start, bool up) {
  SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(start.c_str()));
  RECT r;
  GetClientRect(spin, &r);
  const LPARAM at = MAKELPARAM(r.right / 2, up ? r.bottom / 4 : r.bottom * 3 / 4);
  PostMessageW(spin, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(spin, WM_LBUTTONUP, 0, at);
  // The first change may take a while on a busy machine; a second one would come soon after it.
  std::wstring seen;
  std::wstring last = start;
  DWORD begin = GetTickCount();
  DWORD patience = kWaitMs;
  while (GetTickCount() - begin < patience) {
    Sleep(20);
    const std::wstring now = Text(field);
    if (now != last) {
      if (seen.empty()) {
        begin = GetTickCount();
        patience = 500;
      }
      seen += (seen.empty() ? L"" : L",") + now;
    }
    last = now;
  }
  return seen;
}

int Spin(const Templates& built) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  HWND field = GetDlgItem(dialog, IDC_PORT);
  HWND spin = GetDlgItem(dialog, IDC_SPIN);
  Line("spin up-from-100=" + Quoted(AfterClick(field, spin, L"100", true)) +
       " down-from-0=" + Quoted(AfterClick(field, spin, L"0", false)) +
       " up-from-7=" + Quoted(AfterClick(field, spin, L"7", true)));
  return 0;
}

int Key(const Templates& built, const std::string& name) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  WPARAM key = 0;
  if (name == "tab")
    key = VK_TAB;
  else if (name == "enter")
    key = VK_RETURN;
  else if (name == "esc")
    key = VK_ESCAPE;
  else
    return Fail("unknown key " + name);
  // As a user would: the key goes to the control that has the focus once the dialog has it.
  HWND focus = WaitForInput(dialog, kWaitMs);
  if (!focus) return Fail("the dialog does not have the focus");
  PostKey(focus, key);
  // Tab is done once the focus has moved; Enter and Esc are followed by a wait for their effect.
  const DWORD start = GetTickCount();
  while (key == VK_TAB && FocusOf(dialog) == focus && GetTickCount() - start < kWaitMs) Sleep(20);
  Line("key " + name);
  return 0;
}

// Another process's menus cannot be read under Wine, so the system menu is used as a user would:
// opened from the keyboard, then an item chosen by keys. "open" leaves it open for a picture.
HWND OpenMenuWindow(DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    HWND menu = FindWindowW(L"#32768", nullptr);
    if (menu && IsWindowVisible(menu)) return menu;
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(50);
  }
}

int SysMenu(const Templates& built, const std::string& how) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  if (how == "open") {
    PostMessageW(dialog, WM_SYSCOMMAND, SC_KEYMENU, L' ');
    if (!OpenMenuWindow(kWaitMs)) return Fail("system menu did not open");
    Line("sysmenu open");
    return 0;
  }
  if (!OpenMenuWindow(kWaitMs)) return Fail("system menu is not open");
  if (how == "last") {
    // The first item is highlighted when the menu opens from the keyboard; Up wraps to the last.
    PostKey(dialog, VK_UP);
    PostKey(dialog, VK_RETURN);
  } else if (how == "esc") {
    PostKey(dialog, VK_ESCAPE);
    PostKey(dialog, VK_ESCAPE);
  } else {
    return Fail("unknown sysmenu action " + how);
  }
  Line("sysmenu " + how);
  return 0;
}

// What a click on the title bar's close box sends.
int CloseBox(const Templates& built) {
  HWND dialog = MainDialog(built);
  if (!dialog) return Fail("main dialog not found");
  PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
  Line("close-box");
  return 0;
}

int Gone(const Templates& built, DWORD ms) {
  HWND dialog = FindWindowW(L"#32770", Wide(built.main.title).c_str());
  if (dialog && !WaitGone(dialog, ms)) return Fail("main dialog still open");
  Line("gone");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Lines end in \n alone, whatever the C runtime would make of them in text mode.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc < 2) return Fail("usage: probe COMMAND [ARG]");
  const std::wstring program = ProgramPath();
  if (program.empty()) return Fail("VELBO_DIALOG_PROGRAM names no program file");
  Templates built;
  try {
    built = {LoadDialogTemplate(program, IDD_VELBO7TINFO_DIALOG),
             LoadDialogTemplate(program, IDD_ABOUTBOX)};
  } catch (const std::exception& e) {
    return Fail(Utf8(program) + ": " + e.what());
  }
  const std::string command = Utf8(argv[1]);
  const std::wstring arg = argc > 2 ? argv[2] : L"";
  const auto ms = [&arg] { return static_cast<DWORD>(std::wcstoul(arg.c_str(), nullptr, 10)); };
  if (command == "dialog") return Dialog(built);
  if (command == "controls") return Controls(built);
  if (command == "state") return State(built);
  if (command == "press" && argc > 2) return Press(built, &arg);
  if (command == "click") return Press(built, nullptr);
  if (command == "close-box") return CloseBox(built);
  if (command == "type" && argc > 2) return Type(built, arg);
  if (command == "box") return Box(built);
  if (command == "close") return Close(built);
  if (command == "nobox" && argc > 2) return NoBox(built, ms());
  if (command == "about" && argc > 2) return About(built, Utf8(arg));
  if (command == "about-close" && argc > 2) return AboutClose(built, Utf8(arg));
  if (command == "spin") return Spin(built);
  if (command == "key" && argc > 2) return Key(built, Utf8(arg));
  if (command == "sysmenu" && argc > 2) return SysMenu(built, Utf8(arg));
  if (command == "gone" && argc > 2) return Gone(built, ms());
  return Fail("unknown command " + command);
}
