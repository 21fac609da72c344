/* What the record lists and the list files that store them agree on. Private to the
 * base library. */
#ifndef NORVA_RECLISTPRIV_H
#define NORVA_RECLISTPRIV_H

#include <cstdint>

/* Blocks stay well below 2 GB so that counts and offsets fit the signed results; a list
 * file holds no larger block. */
constexpr uint32_t kRecListMaxBlock = 0x7FFFFF00u;

#endif
