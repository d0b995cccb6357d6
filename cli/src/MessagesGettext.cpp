// tr() through the C library's gettext: the catalogue next to the program in a build tree, else
// the system's (/usr/share/locale for the Debian package).
#include <libintl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>

#include "Messages.h"

namespace {

constexpr char kDomain[] = "velbo7t-check";

std::string CatalogueDir() {
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
  if (length > 0 && static_cast<std::size_t>(length) < sizeof path) {
    const std::string program(path, static_cast<std::size_t>(length));
    const std::string dir = program.substr(0, program.rfind('/')) + "/locale";
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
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
