// tr() through the C library's gettext: the build tree's catalogues for the program run where it
// was built (the tests, make demo), else those where the program is installed (VELBO_LOCALEDIR:
// /usr/share/locale for the Debian package).
#include <libintl.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>

#include "Messages.h"

namespace {

constexpr char kDomain[] = "velbo7t-check";

// The build tree is known by its own path, never by a name looked up beside the program: an
// installed program (in /usr/bin, where `locale` is a program of the system's) never takes it.
std::string CatalogueDir() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  char buildDir[PATH_MAX];
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path &&
      realpath(VELBO_BUILD_PROGRAM_DIR, buildDir) != nullptr) {
    const std::string program(path, static_cast<std::size_t>(length));
    if (program.substr(0, program.rfind('/')) == buildDir) return VELBO_BUILD_LOCALEDIR;
  }
  return VELBO_LOCALEDIR;
}

}  // namespace

void UseMessages() {
  // The language, and the character set of the C library's own messages (strerror's) and of the
  // terminal.
  std::setlocale(LC_MESSAGES, "");
  std::setlocale(LC_CTYPE, "");
  bindtextdomain(kDomain, CatalogueDir().c_str());
  // Inside, text is UTF-8 whatever the locale's set: the writer converts it on its way out.
  bind_textdomain_codeset(kDomain, "UTF-8");
}

const char* tr(const char* english) { return dgettext(kDomain, english); }

const char* trn(const char* singular, const char* plural, unsigned long long n) {
  return dngettext(kDomain, singular, plural, messages::FormCount(n));
}
