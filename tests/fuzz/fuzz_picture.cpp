// A downloaded picture over arbitrary bytes, on the way from the file to a texture: the header reader, the
// check that a downloaded picture decodes whole within a screenful, and the renderer's texture. A file the
// check passes becomes a texture of the size its header declares.
#include <cstddef>
#include <cstdint>
#include <fstream>

#include "fuzz_support.h"
#include "platform/headless_backend.h"
#include "platform/picture_file.h"
#include "platform/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::Runtime& rt = fuzz_support::runtime();
    const std::filesystem::path path = fuzz_support::documentsDir() / "ads1.png";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const auto header = platform::readPictureSize(path);
    if (header && (header->width <= 0 || header->height <= 0))
        fuzz_support::fail("a header of no size taken");
    const bool passes = platform::decodesWithin(path, platform::kDownloadedPicture);
    if (passes && (!header || header->width > platform::kDownloadedPicture.maxSide ||
                   header->height > platform::kDownloadedPicture.maxSide ||
                   long(header->width) * header->height > platform::kDownloadedPicture.maxPixels))
        fuzz_support::fail("a picture beyond a screenful passed");
    platform::Renderer& renderer = platform::headlessBackend(rt).offscreenRenderer();
    const platform::Renderer::Picture* picture = renderer.picture(path.string());
    if (passes && (!picture || picture->width != header->width || picture->height != header->height))
        fuzz_support::fail("a picture that passed did not become a texture of its size");
    renderer.forget(path.string());
    return 0;
}
