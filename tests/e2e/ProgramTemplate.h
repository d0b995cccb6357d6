// A dialog template as the program under test carries it: read from the program file's own
// resources, so that what the running dialog shows is compared with what it was built from and
// the layout is written nowhere else.
#pragma once

#include <windows.h>

#include <string>

#include "DialogTemplate.h"

namespace probe {

// Template `id` of the program file `path`; throws std::runtime_error when the file or the
// template cannot be read, restest::FormatError when it is no DLGTEMPLATEEX.
restest::DialogTemplate LoadDialogTemplate(const std::wstring& path, int id);

// The path of the program under test: VELBO_DIALOG_PROGRAM, set by the test runner.
std::wstring ProgramPath();

// The window class a control of the template asks for, as GetClassName names it, lower case:
// the predefined atoms (0x80 button ...) by their names.
std::wstring ClassOf(const restest::DialogControl& control);

}  // namespace probe
