/*
 * Reads a picture file through Qt's image readers into a packed RGBA bitmap, and lists the formats
 * those readers accept as the readable image types.
 */
#include <QImage>
#include <QImageReader>
#include <cstring>

#include "appkit/image.h"
#include "appkit/qt/qtsupport.h"

namespace appkit {

std::optional<Bitmap> readBitmapFile(const std::string& path) {
    qt::ensureGuiApplication();
    // Qt's readers refuse pictures above their allocation limit (256 MB), so a
    // hostile file cannot exhaust memory.
    QImageReader reader(QString::fromStdString(path));
    QImage image = reader.read();
    // A missing, unreadable or unknown file gives no bitmap.
    if (image.isNull()) return std::nullopt;
    Bitmap bitmap;
    // Read before the conversion, after which every image has an alpha channel.
    bitmap.hasAlpha = image.hasAlphaChannel();
    image = image.convertToFormat(QImage::Format_RGBA8888);
    bitmap.pixelsWide = image.width();
    bitmap.pixelsHigh = image.height();
    bitmap.bytesPerRow = bitmap.pixelsWide * 4;
    // Rows are packed at four bytes a pixel: a 3x2 picture takes 12-byte rows and 24 bytes in all.
    bitmap.data.resize(size_t(bitmap.bytesPerRow) * size_t(bitmap.pixelsHigh));
    for (int y = 0; y < bitmap.pixelsHigh; ++y)
        std::memcpy(bitmap.data.data() + size_t(y) * size_t(bitmap.bytesPerRow), image.constScanLine(y),
                    size_t(bitmap.bytesPerRow));
    return bitmap;
}

std::vector<std::string> Image::readableTypes() {
    qt::ensureGuiApplication();
    std::vector<std::string> types;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) types.push_back(format.toStdString());
    return types;
}

}  // namespace appkit
