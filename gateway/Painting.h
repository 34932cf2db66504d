#pragma once
// The local painter: a quiet watercolour-like picture on near-white paper, made with Cairo.
// The same request always gives the same picture. The aspect label ("1:1", "4:3", "3:4",
// "16:9", "3:2", "2:3") sets a painting's shape, unknown labels painting a square; a cover is
// always a cover's 3:4, its washes lower so the nameplate's ground stays quieter. The inks phrase ("in deep reds
// and golds") sets the palette from the colours it names; a phrase naming none still paints
// its own picture.

#include "platform/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace nolby::service {

// Width and height in pixels for an aspect label; the longer side is 768.
std::pair<int, int> paintingSize(const std::string& aspect);

// `kind`: "cover" or "painting"; `inks`: none when the request named no palette.
std::shared_ptr<const Image> painting(const std::string& kind, const std::string& subject, const std::string& aspect,
                                      const std::optional<std::string>& inks = std::nullopt);

}  // namespace nolby::service
