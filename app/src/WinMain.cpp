// The Windows entry point: the one application object lives for the whole run.
#include <windows.h>

#include "LinkCheckApp.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*show*/) {
  CLinkCheckApp app(instance);
  return app.Run();
}
