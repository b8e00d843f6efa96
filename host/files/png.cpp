// PNG files through libpng's simplified interface.
#include "host/files/png.h"

#include "host/files/files.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace host {

// Converts pictures between 15-bit pixels and PNG by way of 8-bit RGB rows with no padding.
// Writing encodes the whole picture in memory first and only then hands the bytes to
// writeFileWhole, so a failed encoding never touches the target. Reading lets libpng bring the
// file to RGB, and sets the size and the pixels only once decoding has succeeded.
bool encodePng(const u16 *pixels, int width, int height, std::string &bytes, std::string &error) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
        toRgb(pixels[i], &rgb[i * 3]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With no buffer libpng only works out the size; the second call, with the same rows, fills a
    // buffer of that size.
    if (png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr) == 0) {
        error = image.message;
        return false;
    }
    bytes.assign(size, '\0');
    if (png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr) == 0) {
        error = image.message;
        return false;
    }
    bytes.resize(size);
    return true;
}

bool writePng(const std::string &path, const u16 *pixels, int width, int height,
              std::string &error) {
    std::string bytes;
    if (!encodePng(pixels, width, height, bytes, error)) {
        error = path + ": cannot write: " + error;
        return false;
    }
    return writeFileWhole(path, bytes, error);
}

bool readPng(const std::string &path, std::vector<u16> &pixels, int &width, int &height,
             std::string &error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        error = path + ": " + image.message;
        return false;
    }
    // Set between the two read calls: the first has read the header, and the format decides both
    // the buffer size and what the second converts to.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        error = path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = fromRgb(&rgb[i * 3]);
    }
    return true;
}

} // namespace host
