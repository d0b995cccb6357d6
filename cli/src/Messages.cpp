#include "Messages.h"

std::string Say(const Sentence& sentence) {
  const char* pattern = sentence.plural != nullptr
                            ? trn(sentence.pattern, sentence.plural, sentence.count)
                            : tr(sentence.pattern);
  return Fill(pattern, sentence.values);
}
