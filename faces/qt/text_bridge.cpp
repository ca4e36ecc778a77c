/*
 * Converts byte strings to UTF-16 and back, maps positions between the two, and scales twips to
 * pixels. ToQString, Utf16Position and BytePosition all walk the bytes through SequenceAt and step
 * one byte where it returns 0, so their positions agree. WidgetPosition and ModelPosition add the
 * step between CR LF and LF text. Both pixel conversions ask LogicalDpi for the scale on each
 * call.
 */
#include "faces/qt/text_bridge.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "base/text.h"

namespace mivex::qt {

namespace {

// The length of the valid UTF-8 sequence at bytes[i] and its code point; 0 when
// the byte does not begin one.
size_t SequenceAt(std::string_view bytes, size_t i, char32_t* codePoint) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t minimum;
  // The lead byte's high bits give the length; minimum is the smallest code point that needs that
  // length.
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > bytes.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    value = (value << 6) | (byte(i + k) & 0x3F);
  }
  // Refuses overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0, below the
  // minimum 0x80.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

}  // namespace

QString ToQString(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  size_t i = 0;
  while (i < bytes.size()) {
    char32_t codePoint = 0;
    size_t length = SequenceAt(bytes, i, &codePoint);
    if (length == 0) {
      out.append(QChar(QChar::ReplacementCharacter));
      // Only one byte is skipped, so E2 82 41 gives two replacement characters and then A.
      ++i;
      continue;
    }
    if (codePoint >= 0x10000) {
      out.append(QChar(QChar::highSurrogate(codePoint)));
      out.append(QChar(QChar::lowSurrogate(codePoint)));
    } else {
      out.append(QChar(static_cast<char16_t>(codePoint)));
    }
    i += length;
  }
  return out;
}

std::string ToBytes(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<size_t>(utf8.size()));
}

int Utf16Position(std::string_view bytes, size_t bytePosition) {
  int units = 0;
  size_t i = 0;
  while (i < bytes.size() && i < bytePosition) {
    char32_t codePoint = 0;
    size_t length = SequenceAt(bytes, i, &codePoint);
    if (length == 0) length = 1;
    // A position inside a sequence stops at its start: in E2 82 AC, position 2 gives 0.
    if (i + length > bytePosition) break;
    units += (length != 0 && codePoint >= 0x10000) ? 2 : 1;
    i += length;
  }
  return units;
}

size_t BytePosition(std::string_view bytes, int utf16Position) {
  int units = 0;
  size_t i = 0;
  while (i < bytes.size() && units < utf16Position) {
    char32_t codePoint = 0;
    size_t length = SequenceAt(bytes, i, &codePoint);
    int width = 1;
    if (length == 0) {
      length = 1;
    } else if (codePoint >= 0x10000) {
      width = 2;
    }
    // A position between the halves of a surrogate pair gives the sequence's first byte.
    if (units + width > utf16Position) break;
    units += width;
    i += length;
  }
  return i;
}

int WidgetPosition(std::string_view crlfText, size_t modelPosition) {
  std::string lfText = text::FromCrLf(crlfText);
  // Line ends are folded before units are counted: in "a\r\nb", position 3 becomes 2.
  return Utf16Position(lfText, text::CrLfToLfPosition(crlfText, modelPosition));
}

size_t ModelPosition(std::string_view crlfText, int widgetPosition) {
  std::string lfText = text::FromCrLf(crlfText);
  return text::LfToCrLfPosition(crlfText, BytePosition(lfText, widgetPosition));
}

double LogicalDpi() {
  QScreen* screen = QGuiApplication::primaryScreen();
  double dpi = screen != nullptr ? screen->logicalDotsPerInch() : 96.0;
  // Stays above zero, since PixelsToTwips divides by it.
  return dpi > 0 ? dpi : 96.0;
}

int TwipsToPixels(int twips) {
  // At 96 dpi, 100 twips give 6.67, rounded to 7; 7 pixels give back 105, so a round trip can
  // shift a value.
  return static_cast<int>(std::lround(twips * LogicalDpi() / 1440.0));
}

int PixelsToTwips(int pixels) {
  return static_cast<int>(std::lround(pixels * 1440.0 / LogicalDpi()));
}

}  // namespace mivex::qt
