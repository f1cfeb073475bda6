/*
 * Opens hidden test windows and then pins every loaded library with "_dri.so" in its path until
 * exit, while the suppression string hides that driver's leaks.
 */
#include "tests/support/gl_driver.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" const char* __lsan_default_suppressions() { return "leak:_dri.so\n"; }

namespace {
int Pin(dl_phdr_info* info, std::size_t, void*) {
  if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so")) {
    // RTLD_NOLOAD loads nothing new; it only adds the no-delete flag to a library already present.
    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // never unloaded now
  }
  return 0;
}
}  // namespace

void KeepGlDriverLoaded() { dl_iterate_phdr(Pin, nullptr); }

std::unique_ptr<engine::Window> OpenHiddenWindow(std::string& error, int width, int height) {
  engine::WindowOptions o;
  o.width = width;
  o.height = height;
  o.visible = false;
  o.vsync = false;
  auto window = engine::Window::Open(o, error);
  if (window) KeepGlDriverLoaded();
  return window;
}
