// The two headlines of a check that did not identify the register, as the check writes them (in
// UTF-8 here; the outcome's own bytes are their Windows-1251). Every test compares with these, the
// shell tests through headlines.sh.
#pragma once

#include <string>

inline const std::string kOpenFailedHeadline = u8"Ошибка при открытии последовательного порта !";
inline const std::string kLinkFailedHeadline = u8"Ошибка связи с ККМ !";
