#pragma once
// The one order of names: the locale's collation (ICU, the engine QCollator uses), at tertiary
// strength with upper case first: letters compare without case (accents count: "Ärger" sorts
// with the A names, "Éluard" with the E names), then case breaks the tie; texts equal under the
// collation compare by their bytes (and records then by their stored order). The C locale, which
// names no language, takes the root collation. Every place that orders or ranges text uses this.

#include <QByteArray>

#include "store/BigBuffer.h"
#include <QLocale>

namespace collation {

// The locale the order follows (default: QLocale(), at first use).
void SetLocale(const QLocale &locale);
QString LocaleName();   // the ICU locale in use ("" is the root collation)
int Generation();       // changes with every SetLocale: keys made before no longer count

// -1, 0 or 1; a and b are UTF-8.
int Compare(const char *a, int la, const char *b, int lb);

// Appends a key for the UTF-8 text whose byte order (memcmp) is Compare's order; a key is never
// a prefix of another, so keys of several fields can follow each other. Safe to call from
// several threads at once (each has its own collator).
void AppendKey(bigbuffer::Buffer &out, const char *p, int n);

// A fast lead of the order for ASCII text: the primary weights (letters without case and
// accents) of its first 16 characters as bytes, derived from the collation itself at first use.
// When two texts both have one and the leads differ, their order is the leads' order; otherwise
// Compare decides. False (no lead) for text that is not all ASCII, or when the locale's
// collation tailors an ASCII character (then only Compare or AppendKey order it).
constexpr int LeadSize = 16;
bool Lead(const char *p, int n, quint8 lead[LeadSize]);
void AppendKey(QByteArray &out, const char *p, int n);

}   // namespace collation
