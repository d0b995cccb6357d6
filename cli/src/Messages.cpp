/*
 * Words a nested sentence from the inside out: inner sentences follow the plain values, so after
 * two values the first inner one is {3}.
 */
#include "Messages.h"

std::string Say(const Sentence& sentence) {
  if (sentence.empty()) return std::string();
  std::vector<std::string> values = sentence.values;
  for (const Sentence& inner : sentence.said) values.push_back(Say(inner));
  const char* pattern = sentence.plural != nullptr
                            ? trn(sentence.pattern, sentence.plural, sentence.count)
                            : tr(sentence.pattern);
  return Fill(pattern, values);
}
