#pragma once
// Conversions between declared field values and JSON, shared by the loader and the state dump.
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace tg {

class World;
class Assets;
struct FieldInfo;

// Writes the value at `addr` (of field `f`) as JSON: references as object paths (or null), assets by
// the reference they were loaded from, infinities as "inf" and "-inf".
nlohmann::json field_to_json(const FieldInfo& f, const void* addr, const Assets* assets);

}  // namespace tg
