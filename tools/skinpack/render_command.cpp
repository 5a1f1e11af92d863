/*
 * Draws one image of a skin archive into a PNG file: RunRenderCommand reads the archive file
 * whole, loads it into a skin::CImageEngine, defines the given colour groups, renders the
 * reference onto a platform::Surface and passes that to WritePngFile. UTF-8 command-line text goes
 * through FromUtf8 before it reaches the engine. Each failure writes one line to the error stream
 * and returns 1.
 */
#include "tools/skinpack/render_command.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "skin/image_engine.h"
#include "skin/png_decoder.h"
#include "skin/skin_archive_source.h"

namespace skinpack {
namespace {

// References are ASCII in practice; bytes that are not UTF-8 become U+FFFD.
std::wstring FromUtf8(const std::string& text) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = lead;
    // The lead byte gives the number of continuation bytes and the top bits of the code point; "é"
    // is C3 A9: C3 gives extra 1 and code 3, then A9 makes (3 << 6) | 0x29 = 0xE9.
    if ((lead & 0xE0) == 0xC0) {
      extra = 1;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3;
      code = lead & 0x07;
    }
    // Stray continuation bytes and leads from F8 up keep extra at 0 and fail here; a multi-byte
    // lead also needs all of its continuation bytes inside the string.
    bool ok = lead < 0x80 || (extra > 0 && i + extra < text.size());
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    if (!ok) {
      out += L'\uFFFD';
      // Only the bad byte is skipped, so the bytes after it are decoded afresh.
      ++i;
      continue;
    }
    out += static_cast<wchar_t>(code);
    i += extra + 1;
  }
  return out;
}

bool ParseFloat(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtof sets errno on overflow but never clears it, hence the reset; end must reach the end of
  // the string, so "1x" fails.
  errno = 0;
  out = std::strtof(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size();
}

}  // namespace

bool ParseColourGroupArgument(const std::string& text, RenderColourGroup& out) {
  const std::size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  const std::string triple = text.substr(equals + 1);
  const std::size_t first = triple.find(',');
  // For "table=0.5,1,0.9": equals is 5, and in "0.5,1,0.9" first is 3 and second is 5, giving 0.5,
  // 1 and 0.9; a third comma lands in the value field and fails its parse.
  const std::size_t second = first == std::string::npos ? first : triple.find(',', first + 1);
  if (second == std::string::npos) return false;
  RenderColourGroup group;
  group.name = text.substr(0, equals);
  if (!ParseFloat(triple.substr(0, first), group.hue) ||
      !ParseFloat(triple.substr(first + 1, second - first - 1), group.saturation) ||
      !ParseFloat(triple.substr(second + 1), group.value)) {
    return false;
  }
  out = group;
  return true;
}

bool WritePngFile(const std::string& path, const platform::Surface& surface, std::string& error) {
  std::vector<std::uint8_t> png;
  if (!skin::EncodePng(surface.bits(), surface.width(), surface.height(), surface.stride(), png)) {
    error = "cannot encode the image";
    return false;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  file.close();
  // Checked after close so that a failed flush is caught, as well as a file that could not be
  // opened.
  if (!file) {
    error = std::string("cannot write: ") + std::strerror(errno);
    return false;
  }
  return true;
}

int RunRenderCommand(const std::string& archive_path, const std::string& reference,
                     const std::string& out_png, std::ostream& err,
                     const std::vector<RenderColourGroup>& groups) {
  std::ifstream archive_file(archive_path, std::ios::binary);
  if (!archive_file) {
    err << archive_path << ": cannot open: " << std::strerror(errno) << '\n';
    return 1;
  }
  const std::vector<std::uint8_t> archive((std::istreambuf_iterator<char>(archive_file)),
                                          std::istreambuf_iterator<char>());
  // Only badbit counts, since reaching the end of the file is how this read stops.
  if (archive_file.bad()) {
    err << archive_path << ": cannot read\n";
    return 1;
  }

  skin::CImageEngine engine(skin::MakeSkinArchiveSource());
  if (!engine.LoadSkinArchive(archive)) {
    err << archive_path << ": not a readable skin archive\n";
    return 1;
  }
  for (const RenderColourGroup& group : groups) {
    engine.AddColourGroup(FromUtf8(group.name), group.hue, group.saturation, group.value);
  }

  platform::Surface surface;
  if (!skin::RenderReference(engine, FromUtf8(reference), surface)) {
    err << reference << ": no such image in " << archive_path << ", or it does not decode\n";
    return 1;
  }
  std::string error;
  if (!WritePngFile(out_png, surface, error)) {
    err << out_png << ": " << error << '\n';
    return 1;
  }
  return 0;
}

}  // namespace skinpack
