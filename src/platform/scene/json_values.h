#pragma once
// Conversions between declared field values and JSON, shared by the loader and the state dump.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace tg {

class World;
class Assets;
struct FieldInfo;

// Writes the value at `addr` (of field `f`) as JSON: references as object paths (or null), assets by
// the reference they were loaded from, infinities as "inf" and "-inf".
nlohmann::json field_to_json(const FieldInfo& f, const void* addr, const Assets* assets);

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD, for names that come
// from outside JSON (file names) and must go into JSON output.
std::string valid_utf8(std::string_view text);

}  // namespace tg
