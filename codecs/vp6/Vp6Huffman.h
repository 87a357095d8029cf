// Huffman token coding of the simple profile: code sets derived from the coefficient models
// (never transmitted) and the partition-2 token writer with its block runs.
#pragma once
#include "codecs/vp6/Vp6Encoder.h"

// Codes of n leaves (n <= 12) from their frequencies, with the format's tie rules.
void Vp6BuildHuffmanCodes(const uint32_t* frequencies, int n, Vp6HuffmanCode* codes);
void Vp6BuildHuffmanTables(Vp6Encoder* e);
void Vp6WriteTokenHuffman(Vp6BitWriter* writer, const Vp6TokenRecord& record, const Vp6HuffmanCode* codes,
                          const Vp6HuffmanCode* runCodes, int index);
void Vp6WriteTokensHuffman(Vp6Encoder* e);
