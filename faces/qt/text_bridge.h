// Where the program's byte strings meet Qt's UTF-16 strings, and twips meet pixels.
// Text is taken as UTF-8; a byte that does not begin a valid sequence shows as
// U+FFFD, one character per byte, so that positions map both ways exactly.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace mivex::qt {

QString ToQString(std::string_view bytes);
std::string ToBytes(const QString& text);

// A byte position in bytes and the matching position in ToQString(bytes). A byte
// position inside a sequence counts as its start.
int Utf16Position(std::string_view bytes, size_t bytePosition);
size_t BytePosition(std::string_view bytes, int utf16Position);

// The editor keeps CR LF text and counts CR LF as two; its widget holds LF text.
int WidgetPosition(std::string_view crlfText, size_t modelPosition);
size_t ModelPosition(std::string_view crlfText, int widgetPosition);

// 15 twips to a pixel at 96 dpi, scaled by the primary screen's logical dpi.
double LogicalDpi();
int TwipsToPixels(int twips);
int PixelsToTwips(int pixels);

}  // namespace mivex::qt
