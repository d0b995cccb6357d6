// The command line's words for a person, in the user's language. The English sentence is the key
// of its translation (a gettext catalogue per language, po/): mark it with tr() where it is used,
// with N_() where it only stands in a table and goes through tr() where it is shown. Values go
// into a sentence through Fill's numbered places ({1}, {2}, ...), so a translation may reorder
// them. The texts the register and the check specify (the outcome headline, the error texts) are
// never marked: they are the same bytes in every language.
#pragma once

#include <string>

#include "text/Sentence.h"

// Takes the user's language (Linux: gettext's LANGUAGE, LC_ALL, LC_MESSAGES, LANG, and the
// locale's character set, in which the system words its messages; Windows: the user's UI
// language). Called by main() once, before any thread starts. Without it tr() gives English.
void UseMessages();

// The sentence in the user's language, in UTF-8; the English one where no translation exists.
const char* tr(const char* english);
// The form for the count n ("1 byte", "2 bytes"; Russian has three forms). Any count a size may
// hold: a count wider than the catalogues' own is reduced to one that takes the same form.
const char* trn(const char* singular, const char* plural, unsigned long long n);
// A sentence a lower layer made (text/Sentence.h), in the user's language.
std::string Say(const Sentence& sentence);

namespace messages {
// The forms of every language seen so far go by n == 1 and the last two digits: a count past
// unsigned long (a 64-bit size on 64-bit Windows) keeps those and stays above a million.
inline unsigned long FormCount(unsigned long long n) {
  return n <= 0xFFFFFFFFull ? static_cast<unsigned long>(n)
                            : static_cast<unsigned long>(n % 1000000ull + 1000000ull);
}
}  // namespace messages
