#pragma once
// File names as the file system stores them (bytes) and as the windows show them
// (text). Linux keeps whatever bytes a name was given; collections copied from
// Windows hold names in GB18030/GBK. Every name or path the program takes from the
// file system becomes text here, and every path it opens becomes bytes here.
//
// A name (each "/"-separated part on its own) shows as:
//   - UTF-8, when its bytes are valid UTF-8;
//   - else GB18030, when they decode to real characters that encode back to the
//     same bytes; outside a Chinese locale only when every double-byte pair lies in
//     GB2312's range, since a Western name's accented letters often make a GBK pair
//     ("M\xFCller"), and such a name reads as Windows-1252 instead;
//   - else UTF-8 where it is valid and each other byte b as the lone surrogate
//     U+DC00 + b, which nothing else produces and which encodes back to b.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

class QUrl;

namespace kes {

// Which legacy reading a name that is not UTF-8 gets.
enum class LegacyNames { Chinese, Western };
// The reading of a locale given as its variables are (LC_ALL, LC_CTYPE, LANG; the
// first one set decides, as for setlocale): Chinese for zh_*.
LegacyNames legacyNamesOf(QByteArrayView lcAll, QByteArrayView lcCtype, QByteArrayView lang);
// The process's reading: taken from its environment at first use, unless set.
LegacyNames legacyNames();
void setLegacyNames(LegacyNames reading);

// The text shown for a name or a path given as bytes.
QString nameText(QByteArrayView bytes);

// The bytes of a text without looking at the disk: UTF-8, and each escaped byte
// back to itself. For a name that was UTF-8 or escaped these are its bytes.
QByteArray nameBytes(QStringView text);

// The GB18030 bytes of a name's text (escaped bytes back to themselves); empty when
// a character has none.
QByteArray gbNameBytes(QStringView text);
// The same in Windows-1252.
QByteArray westernNameBytes(QStringView text);

// Whether `c` holds an undecodable byte of a name.
constexpr bool isEscapedByte(QChar c) {
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

// The bytes of the file or folder a shown path names. The UTF-8 form when it exists;
// otherwise each part whose UTF-8 bytes are not in its folder is looked for by its
// GB18030 bytes, then by its Windows-1252 ones. A path that exists in none of these
// forms gives nameBytes(path).
QByteArray localPath(QStringView path);

// A path in which Qt put U+FFFD for each undecodable byte (a file dialog's answer),
// back to the shown path of the file it stands for: each part that does not exist is
// matched in its folder against the names Qt would have shown so, and taken when
// exactly one matches. Anything else comes back unchanged.
QString pathFromLossy(const QString& path);

// The shown path of a file:// URL, from the bytes its percent-encoding holds; ""
// for any other URL.
QString localFileText(const QUrl& url);

// The file:// URL of a shown path, percent-encoding the bytes of the file it names.
QString fileUrlOf(QStringView path);

// open(2) of a shown path, resolved as localPath() does; -1 with errno on failure.
int openLocal(QStringView path, int flags, unsigned mode = 0);

// The shown paths of the regular files (after links) directly in a folder given by its
// shown path, hidden ones included, in no particular order: read as bytes, because
// Qt's own listing leaves out every name that is not UTF-8.
QStringList filesIn(QStringView folder);

// Whether a shown path names an existing regular file (after links) / folder.
bool isLocalFile(QStringView path);
bool isLocalFolder(QStringView path);

} // namespace kes
