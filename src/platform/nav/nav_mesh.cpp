/*
 * Bakes a triangle soup into a tiled navigation mesh, carves boxes out of it at run time, and
 * answers nearest-point and path queries on it. A build sorts the triangles into square tiles, has
 * Recast turn each tile into height layers, and hands the layers to a Detour tile cache that makes
 * the mesh polygons. Obstacle calls only record a change and mark it dirty; the carving waits for
 * the next update or successful build. Queries therefore see the mesh as last applied. Obstacles
 * are kept apart from the mesh, so they survive a clear or a rebuild and are carved again.
 */
#include "platform/nav/nav_mesh.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourTileCache.h>
#include <recastnavigation/DetourTileCacheBuilder.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace tg {
namespace {

// Floors above one another in the same tile become separate layers; layers beyond this number are
// dropped from the bake.
constexpr int kMaxLayersPerTile = 32;
constexpr int kMaxPathPolys = 4096;
constexpr int kMaxCorners = 1024;
// Search nodes the path query may open. A search that runs out of them ends at the best polygon it
// found, which find_path then reports as partial.
constexpr int kQueryNodes = 8192;
// The tile cache takes at most 64 obstacle requests between two updates and remembers at most 64 tiles to
// rebuild; past either limit it drops work silently, so requests are fed to it in batches under both.
constexpr int kMaxRequestsPerBatch = 64;
constexpr int kMaxTouchedPerBatch = 64;
// An obstacle piece whose bounding square fits in half a tile touches at most 2 x 2 tiles, which keeps
// it within the tile cache's limit of 8 touched tile layers on terrain of up to two storeys.
constexpr float kPieceBoundFactor = 1.42f;
constexpr int kMaxPiecesPerObstacle = 1024;
// MeshProcess sets this bit and the filter set up in build asks for it; the two must agree or no
// polygon is ever found.
constexpr unsigned short kWalkableFlag = 1;

// The tile cache stores each tile layer through a compressor. Tiles are small and memory is not tight,
// so they are stored as they are.
struct PassThroughCompressor final : dtTileCacheCompressor {
    // Stored data is never larger than its input, so the input size is a sufficient bound for the
    // buffer.
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed,
                      const int maxCompressedSize, int* compressedSize) override {
        if (bufferSize > maxCompressedSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(compressed, buffer, static_cast<size_t>(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override {
        // The sizes swap roles here: the stored size must fit the caller's buffer, and it is also
        // the size reported back.
        if (compressedSize > maxBufferSize) return DT_FAILURE | DT_BUFFER_TOO_SMALL;
        std::memcpy(buffer, compressed, static_cast<size_t>(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

// Polygons without flags fail the default query filter, so every walkable polygon gets one.
struct MeshProcess final : dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* areas, unsigned short* flags) override {
        // Area 0 means not walkable. Such polygons keep no flag and so stay invisible to every
        // query made through the filter.
        for (int i = 0; i < params->polyCount; ++i) flags[i] = areas[i] != 0 ? kWalkableFlag : 0;
    }
};

// Recast reports through its context; errors are worth passing on, progress lines are not.
class BuildContext final : public rcContext {
public:
    // Holds the sink by reference, so the sink must outlive the context. In build the context is a
    // local and the sink a member of Impl, which satisfies this.
    explicit BuildContext(const NavMesh::WarningSink& warn) : rcContext(true), warn_(warn) {}

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        // The message is not taken as null-terminated; its length is passed on. Without a sink
        // these errors are dropped, whereas Impl::warning falls back to stderr.
        if (category == RC_LOG_ERROR && warn_) warn_("Navigation mesh build: " + std::string(msg, len));
    }

private:
    const NavMesh::WarningSink& warn_;
};

// Recast and Detour objects come from the libraries' own allocators, so each must go back through
// its matching free function and not through delete.
struct TileCacheDeleter {
    void operator()(dtTileCache* p) const { dtFreeTileCache(p); }
};
struct NavMeshDeleter {
    void operator()(dtNavMesh* p) const { dtFreeNavMesh(p); }
};
struct QueryDeleter {
    void operator()(dtNavMeshQuery* p) const { dtFreeNavMeshQuery(p); }
};
struct HeightfieldDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct LayerSetDeleter {
    void operator()(rcHeightfieldLayerSet* p) const { rcFreeHeightfieldLayerSet(p); }
};

// One compressed tile layer waiting to be handed to the tile cache, which then owns it.
struct LayerData {
    // Allocated by Detour and freed with dtFree. The struct has no destructor and copies share the
    // pointer, so exactly one party may free it: free_layers, the failure branch after addTile, or
    // the tile cache.
    unsigned char* data = nullptr;
    int size = 0;
};

// Smallest power of two that is at least v: 5 gives 8, 8 gives 8, and 0 or 1 gives 1.
int next_pow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}

// Base-2 logarithm rounded down: 8 gives 3, 9 gives 3, and values below 2 give 0.
int ilog2(int v) {
    int r = 0;
    while ((1 << (r + 1)) <= v) ++r;
    return r;
}

// One oriented box as the tile cache stores it.
struct Piece {
    float center[3];
    float half[3];
    float yaw_rad;
};

}  // namespace

// State behind NavMesh. The tile cache, mesh and query exist together or count as not built; the
// obstacle table lives on without them and is the source from which carving is redone.
struct NavMesh::Impl {
    struct Obstacle {
        Vec3 center, half;
        float yaw_deg = 0;
        // Turned off by removal. The entry must stay in the table until apply_pending has used
        // refs to take its pieces out of the tile cache.
        bool live = true;
        // True when the tile cache does not yet match this entry. Since it starts out true,
        // mark_dirty does not count a new obstacle, and add_box_obstacle raises pending itself.
        bool dirty = true;
        std::vector<dtObstacleRef> refs;  // pieces now in the tile cache
    };

    NavSettings settings;
    WarningSink warn;
    // Goes up at the start of each build, even one that then fails, and on clear, so a holder of
    // old paths can tell that the mesh under them has changed.
    uint64_t revision = 0;

    // Declared before the tile cache so that they outlive it: it keeps pointers to them.
    PassThroughCompressor compressor;
    dtTileCacheAlloc allocator;
    MeshProcess mesh_process;
    std::unique_ptr<dtTileCache, TileCacheDeleter> cache;
    std::unique_ptr<dtNavMesh, NavMeshDeleter> mesh;
    // Declared after the mesh so that it is destroyed before it: the query keeps a pointer to the
    // mesh.
    std::unique_ptr<dtNavMeshQuery, QueryDeleter> query;
    dtQueryFilter filter;
    // Set by build and read by pieces_of, so it must be valid before any obstacle is carved.
    float tile_world = 0;  // side of a tile in world units

    uint32_t next_id = 1;
    std::unordered_map<uint32_t, Obstacle> obstacles;
    // Must equal the number of table entries with dirty set. Change the flag only together with
    // this count, or apply_pending may return early and leave work undone.
    int pending = 0;  // obstacles marked dirty
    bool warned_obstacle_limit = false;

    void warning(const std::string& text) const {
        if (warn)
            warn(text);
        else
            std::fprintf(stderr, "[warning] %s\n", text.c_str());
    }

    bool built() const { return mesh && cache && query; }

    // Counts an obstacle once however often it changes: three moves before an update raise pending
    // by one and lead to a single carve at the last position.
    void mark_dirty(Obstacle& ob) {
        if (!ob.dirty) {
            ob.dirty = true;
            ++pending;
        }
    }

    // Grows the box by the agent's radius (the mesh holds agent centres) and down by the agent's height
    // (an agent cannot stand under it either), then cuts it into pieces small enough for the tile cache.
    std::vector<Piece> pieces_of(const Obstacle& ob) const {
        const float r = settings.agent_radius;
        // The sign of a half extent is ignored, so a mirrored box carves the same area as a plain
        // one.
        const float hx = std::fabs(ob.half.x) + r;
        const float hz = std::fabs(ob.half.z) + r;
        const float top = ob.center.y + std::fabs(ob.half.y);
        // With the centre at height 1, a half height of 1 and an agent 1.8 tall, the box reaches
        // from 2 down to -1.8. A floor 1.5 below zero is then carved too, because an agent
        // standing there would hit the box.
        const float bottom = ob.center.y - std::fabs(ob.half.y) - settings.agent_height;
        const float yaw = ob.yaw_deg * kDeg2Rad;

        // Largest half side whose bounding square stays within one tile. For a tile of 14.4 units
        // this is 14.4 * 0.5 / 1.42, about 5.07, and a grown half width of 6 then needs two pieces
        // across.
        const float max_half = tile_world * 0.5f / kPieceBoundFactor;
        int nx = std::max(1, static_cast<int>(std::ceil(hx / max_half)));
        int nz = std::max(1, static_cast<int>(std::ceil(hz / max_half)));
        if (nx * nz > kMaxPiecesPerObstacle) {
            warning("Navigation obstacle of " + std::to_string(2 * hx) + " x " + std::to_string(2 * hz) +
                    " is too large to carve whole; only its middle is carved.");
            nx = std::min(nx, 32);
            nz = std::min(nz, 32);
        }
        const float px = std::min(hx / nx, max_half);
        const float pz = std::min(hz / nz, max_half);
        // Local x turns to (cos, -sin) and local z to (sin, cos) in the ground plane, which is a turn to
        // the right for positive yaw; the tile cache turns its boxes the same way.
        const float c = std::cos(yaw), s = std::sin(yaw);
        std::vector<Piece> out;
        out.reserve(static_cast<size_t>(nx * nz));
        for (int iz = 0; iz < nz; ++iz) {
            for (int ix = 0; ix < nx; ++ix) {
                // Centres step by a full piece width from the low edge. With hx = 6 and two
                // pieces, px is 3 and the centres lie at -3 and 3, so the pieces meet without a
                // gap.
                const float lx = -hx + px * (2 * ix + 1);
                const float lz = -hz + pz * (2 * iz + 1);
                Piece p{};
                // The offset is turned together with the box. At 90 degrees a piece at lx = 3, lz
                // = 0 lands 3 units towards negative z, and since each piece also gets the same
                // yaw, neighbours stay flush.
                p.center[0] = ob.center.x + c * lx + s * lz;
                p.center[1] = (top + bottom) * 0.5f;
                p.center[2] = ob.center.z - s * lx + c * lz;
                p.half[0] = px;
                p.half[1] = (top - bottom) * 0.5f;
                p.half[2] = pz;
                p.yaw_rad = yaw;
                out.push_back(p);
            }
        }
        return out;
    }

    // Predicts how many tile layers adding this piece will make the cache rebuild, so that
    // apply_pending can drain before the batch overflows. The result is at most
    // DT_MAX_TOUCHED_TILES.
    int touched_by(const Piece& p) const {
        // The same bounds as the tile cache takes for an oriented box.
        const float maxr = 1.41f * std::max(p.half[0], p.half[2]);
        const float bmin[3] = {p.center[0] - maxr, p.center[1] - p.half[1], p.center[2] - maxr};
        const float bmax[3] = {p.center[0] + maxr, p.center[1] + p.half[1], p.center[2] + maxr};
        dtCompressedTileRef tiles[DT_MAX_TOUCHED_TILES];
        int n = 0;
        cache->queryTiles(bmin, bmax, tiles, &n, DT_MAX_TOUCHED_TILES);
        return n;
    }

    // Runs the tile cache until it has applied every queued request and rebuilt every touched tile.
    int drain() {
        int rebuilt = 0;
        // The bound only keeps a cache that never reports itself up to date from hanging the
        // caller.
        for (int guard = 0; guard < 100000; ++guard) {
            bool up_to_date = false;
            // One call rebuilds at most one tile and takes in queued requests only when no tile is
            // waiting, hence the loop.
            const dtStatus st = cache->update(0.0f, mesh.get(), &up_to_date);
            if (dtStatusFailed(st)) {
                warning("Navigation: rebuilding a carved tile failed.");
            }
            if (up_to_date) break;
            ++rebuilt;
        }
        return rebuilt;
    }

    // Brings the tile cache in line with the obstacle table. For each dirty entry the old pieces
    // are taken out and, if it is still live, new ones are put in, so a move is a removal followed
    // by an add.
    int apply_pending() {
        if (pending == 0) return 0;
        if (!built()) {
            // Removed obstacles have nothing to undo in a mesh that does not exist; live ones stay dirty
            // and are carved by the next build.
            for (auto it = obstacles.begin(); it != obstacles.end();) {
                if (!it->second.live) {
                    // The entry is about to go, so its share of pending must go with it.
                    if (it->second.dirty) --pending;
                    it = obstacles.erase(it);
                } else {
                    ++it;
                }
            }
            return 0;
        }
        int rebuilt = 0, requests = 0, touched = 0;
        // Called before each request, with the number of tiles that request may touch. With 62
        // tiles already counted, a piece touching 4 would make 66, over the limit of 64, so the
        // queue is drained first and counting restarts. A tile touched by two pieces is counted
        // twice, which makes the sum an upper bound.
        auto make_room = [&](int more_touched) {
            if (requests + 1 > kMaxRequestsPerBatch || touched + more_touched > kMaxTouchedPerBatch) {
                rebuilt += drain();
                requests = 0;
                touched = 0;
            }
        };
        for (auto it = obstacles.begin(); it != obstacles.end();) {
            Obstacle& ob = it->second;
            if (!ob.dirty) {
                ++it;
                continue;
            }
            for (dtObstacleRef ref : ob.refs) {
                const dtTileCacheObstacle* tco = cache->getObstacleByRef(ref);
                // If the piece cannot be looked up, room is made for the largest number of tiles
                // one piece can touch.
                make_room(tco ? tco->ntouched : DT_MAX_TOUCHED_TILES);
                if (dtStatusSucceed(cache->removeObstacle(ref))) {
                    ++requests;
                    // Removal is only queued at this point, so the piece still holds its tile
                    // count until the next drain.
                    touched += tco ? tco->ntouched : 0;
                }
            }
            // These references are spent once removal is requested; keeping them would ask for the
            // same removal again at the next change.
            ob.refs.clear();
            if (ob.live) {
                for (const Piece& p : pieces_of(ob)) {
                    const int t = touched_by(p);
                    make_room(t);
                    dtObstacleRef ref = 0;
                    const dtStatus st = cache->addBoxObstacle(p.center, p.half, p.yaw_rad, &ref);
                    if (dtStatusFailed(st)) {
                        // Reported once in the life of this object; a rebuild does not reset it.
                        // Otherwise every piece over the limit would repeat the warning.
                        if (!warned_obstacle_limit) {
                            warning("Navigation: the limit of " + std::to_string(settings.max_obstacles) +
                                    " obstacle pieces is reached; further obstacles do not carve.");
                            warned_obstacle_limit = true;
                        }
                        // Only this piece is skipped. Pieces already accepted stay, and as the
                        // entry is marked clean below, the missing ones are tried again only after
                        // a move, a clear or a rebuild.
                        continue;
                    }
                    ob.refs.push_back(ref);
                    ++requests;
                    touched += t;
                }
            }
            ob.dirty = false;
            --pending;
            if (!ob.live)
                it = obstacles.erase(it);
            else
                ++it;
        }
        // The last batch is usually below the limits, so make_room has not drained it. Without
        // this call its changes would stay queued and queries would not see them.
        rebuilt += drain();
        if (rebuilt > 0) ++revision;
        return rebuilt;
    }

    // Bakes from the current settings and returns false when no mesh results. It leaves the
    // obstacles dirty and does not carve them; NavMesh::build does that afterwards.
    bool build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices);
};

// These members are defined here because destroying the pointer needs the complete Impl. A
// moved-from NavMesh has no Impl left and may only be assigned to or destroyed.
NavMesh::NavMesh() : impl_(std::make_unique<Impl>()) {}
NavMesh::~NavMesh() = default;
NavMesh::NavMesh(NavMesh&&) noexcept = default;
NavMesh& NavMesh::operator=(NavMesh&&) noexcept = default;

// Passing an empty function sends warnings back to stderr.
void NavMesh::set_warning_sink(WarningSink sink) { impl_->warn = std::move(sink); }

bool NavMesh::Impl::build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices) {
    // Release the old mesh first: the obstacles' pieces belong to the old tile cache.
    query.reset();
    // The query goes before the mesh it points to. The old piece references die with the cache, so
    // they are cleared below and every obstacle is marked for carving into the new one.
    cache.reset();
    mesh.reset();
    ++revision;
    for (auto& [id, ob] : obstacles) {
        ob.refs.clear();
        mark_dirty(ob);
    }

    const NavSettings& s = settings;
    // The comparisons are written negated so that NaN, which fails every comparison, is rejected
    // as well.
    if (!(s.cell_size > 0) || !(s.cell_height > 0) || !(s.agent_radius >= 0) || !(s.agent_height > 0) ||
        !(s.step_height >= 0) || !std::isfinite(s.max_slope) || !is_finite(s.query_extents)) {
        warning("Navigation: bad bake settings (sizes must be positive and finite); no mesh is built.");
        return false;
    }
    // At 200 cells there is still room for a border of 27 cells on each side under the limit of
    // 255 checked further down.
    const int tile_size = std::clamp(s.tile_size, 16, 200);

    // Keep only triangles that can be rasterised, and find the bounds of what is kept.
    std::vector<float> verts;
    // Every vertex is copied, even unused or non-finite ones, so that the triangle indices stay
    // valid unchanged. Bad vertices do no harm because no kept triangle refers to them.
    verts.reserve(vertices.size() * 3);
    for (const Vec3& v : vertices) {
        verts.push_back(v.x);
        verts.push_back(v.y);
        verts.push_back(v.z);
    }
    std::vector<int> tris;
    tris.reserve(indices.size());
    int bad = 0;
    // Starts inside out so that the first kept corner sets both ends. Skipped triangles do not
    // count, otherwise one stray corner could spoil the whole tile grid.
    float bmin[3] = {INFINITY, INFINITY, INFINITY}, bmax[3] = {-INFINITY, -INFINITY, -INFINITY};
    if (indices.size() % 3 != 0) warning("Navigation: the index count is not a multiple of 3; the rest is ignored.");
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        const uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // The range checks come first because the finite checks read the vertices. Indices that
        // add_mesh set to UINT32_MAX are caught here.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size() || !is_finite(vertices[a]) ||
            !is_finite(vertices[b]) || !is_finite(vertices[c])) {
            ++bad;
            continue;
        }
        for (uint32_t k : {a, b, c}) {
            tris.push_back(static_cast<int>(k));
            for (int d = 0; d < 3; ++d) {
                bmin[d] = std::min(bmin[d], verts[k * 3 + d]);
                bmax[d] = std::max(bmax[d], verts[k * 3 + d]);
            }
        }
    }
    if (bad > 0)
        warning("Navigation: " + std::to_string(bad) +
                " triangles with bad indices or non-finite corners were skipped.");
    const int ntris = static_cast<int>(tris.size() / 3);
    if (ntris == 0) return false;

    const int nverts = static_cast<int>(vertices.size());
    rcConfig cfg{};
    cfg.cs = s.cell_size;
    cfg.ch = s.cell_height;
    cfg.walkableSlopeAngle = std::clamp(s.max_slope, 0.0f, 89.9f);
    // Height and radius are rounded up to whole cells and the climb down, so the agent is never
    // taken as smaller or more able than asked. The 1e-4 absorbs float noise: a height of 1.8 with
    // cells of 0.2 must give 9 cells, not 10.
    cfg.walkableHeight = std::max(3, static_cast<int>(std::ceil(s.agent_height / s.cell_height - 1e-4f)));
    cfg.walkableClimb = std::max(0, static_cast<int>(std::floor(s.step_height / s.cell_height + 1e-4f)));
    cfg.walkableRadius = std::max(0, static_cast<int>(std::ceil(s.agent_radius / s.cell_size - 1e-4f)));
    cfg.maxEdgeLen = static_cast<int>(s.max_edge_length / s.cell_size);
    cfg.maxSimplificationError = s.max_edge_error;
    cfg.minRegionArea = std::max(0, s.min_region_area);
    cfg.mergeRegionArea = 400;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.tileSize = tile_size;
    // Erosion eats inwards from the edge of each tile's heightfield as if a wall stood there. A
    // border at least as wide as the radius keeps that loss outside the tile, so neighbouring
    // tiles still meet.
    cfg.borderSize = cfg.walkableRadius + 3;
    cfg.width = cfg.tileSize + cfg.borderSize * 2;
    cfg.height = cfg.tileSize + cfg.borderSize * 2;
    // A radius of 30 cells with tiles of 200 gives a border of 33 and a width of 266, which is
    // refused.
    if (cfg.width > 255) {
        warning("Navigation: the tile size plus the agent radius in cells exceeds 255 cells; no mesh is built.");
        return false;
    }
    rcVcopy(cfg.bmin, bmin);
    rcVcopy(cfg.bmax, bmax);
    // A flat floor has no height range; give the layers room so that they are not empty.
    cfg.bmax[1] = std::max(cfg.bmax[1], cfg.bmin[1] + s.cell_height);

    int gw = 0, gh = 0;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &gw, &gh);
    // Rounds up so that a part tile at the far edge is covered: 100 cells in tiles of 48 give 3
    // tiles. The minimum of 1 covers geometry narrower than a cell.
    const int tw = std::max(1, (gw + tile_size - 1) / tile_size);
    const int th = std::max(1, (gh + tile_size - 1) / tile_size);
    tile_world = tile_size * cfg.cs;

    // Sort triangles into the tiles their bounds overlap, border included, so that each tile rasterises
    // only its own.
    std::vector<std::vector<int>> bins(static_cast<size_t>(tw * th));
    const float border = cfg.borderSize * cfg.cs;
    for (int t = 0; t < ntris; ++t) {
        float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
        for (int k = 0; k < 3; ++k) {
            const float* v = &verts[static_cast<size_t>(tris[t * 3 + k]) * 3];
            lo[0] = std::min(lo[0], v[0]);
            hi[0] = std::max(hi[0], v[0]);
            lo[1] = std::min(lo[1], v[2]);
            hi[1] = std::max(hi[1], v[2]);
        }
        // With tiles of 14.4 and a border of 1.5, a triangle from 14 to 15 spans 12.5 to 16.5 once
        // widened and goes into tiles 0 and 1. The clamp brings indices that the border pushes off
        // the grid back to the edge tiles.
        const int x0 = std::clamp(static_cast<int>(std::floor((lo[0] - border - bmin[0]) / tile_world)), 0, tw - 1);
        const int x1 = std::clamp(static_cast<int>(std::floor((hi[0] + border - bmin[0]) / tile_world)), 0, tw - 1);
        const int z0 = std::clamp(static_cast<int>(std::floor((lo[1] - border - bmin[2]) / tile_world)), 0, th - 1);
        const int z1 = std::clamp(static_cast<int>(std::floor((hi[1] + border - bmin[2]) / tile_world)), 0, th - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) bins[static_cast<size_t>(z * tw + x)].push_back(t);
    }

    BuildContext ctx(warn);
    std::vector<LayerData> layers;
    // For the ways out taken before the tile cache owns the data; each return with layers still
    // held must call this first.
    auto free_layers = [&] {
        for (LayerData& l : layers) dtFree(l.data);
        layers.clear();
    };
    std::vector<int> tile_tris;
    std::vector<unsigned char> areas;
    for (int ty = 0; ty < th; ++ty) {
        for (int tx = 0; tx < tw; ++tx) {
            const std::vector<int>& bin = bins[static_cast<size_t>(ty * tw + tx)];
            if (bin.empty()) continue;
            rcConfig tcfg = cfg;
            // The bounds grow by the border on every side and so match the width and height in
            // cells set above. The vertical range stays that of the whole scene.
            tcfg.bmin[0] = cfg.bmin[0] + tx * tile_world - border;
            tcfg.bmin[2] = cfg.bmin[2] + ty * tile_world - border;
            tcfg.bmax[0] = cfg.bmin[0] + (tx + 1) * tile_world + border;
            tcfg.bmax[2] = cfg.bmin[2] + (ty + 1) * tile_world + border;

            std::unique_ptr<rcHeightfield, HeightfieldDeleter> solid(rcAllocHeightfield());
            if (!solid ||
                !rcCreateHeightfield(&ctx, *solid, tcfg.width, tcfg.height, tcfg.bmin, tcfg.bmax, tcfg.cs, tcfg.ch)) {
                free_layers();
                warning("Navigation: out of memory while baking.");
                return false;
            }
            tile_tris.clear();
            for (int t : bin)
                for (int k = 0; k < 3; ++k) tile_tris.push_back(tris[t * 3 + k]);
            const int nt = static_cast<int>(bin.size());
            // Must start at zero, as the marking step below only sets the triangles that are flat
            // enough and face up. The others are still rasterised, as obstructions.
            areas.assign(static_cast<size_t>(nt), 0);
            rcMarkWalkableTriangles(&ctx, tcfg.walkableSlopeAngle, verts.data(), nverts, tile_tris.data(), nt,
                                    areas.data());
            // When this or a later Recast step fails, only the current tile is left out and the
            // bake goes on with the next.
            if (!rcRasterizeTriangles(&ctx, verts.data(), nverts, tile_tris.data(), areas.data(), nt, *solid,
                                      tcfg.walkableClimb))
                continue;
            // Has to run before the ledge filter: it makes low steps walkable again and would
            // otherwise undo what that filter cleared.
            rcFilterLowHangingWalkableObstacles(&ctx, tcfg.walkableClimb, *solid);
            rcFilterLedgeSpans(&ctx, tcfg.walkableHeight, tcfg.walkableClimb, *solid);
            rcFilterWalkableLowHeightSpans(&ctx, tcfg.walkableHeight, *solid);

            std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
            if (!chf || !rcBuildCompactHeightfield(&ctx, tcfg.walkableHeight, tcfg.walkableClimb, *solid, *chf))
                continue;
            // The compact form holds its own copy of the spans, so the larger heightfield can be
            // released before the next steps allocate.
            solid.reset();
            // Takes the agent's radius off the walkable area, so that the mesh describes where the
            // agent's centre may be. Obstacles are grown by the same radius in pieces_of.
            if (!rcErodeWalkableArea(&ctx, tcfg.walkableRadius, *chf)) continue;
            std::unique_ptr<rcHeightfieldLayerSet, LayerSetDeleter> lset(rcAllocHeightfieldLayerSet());
            if (!lset || !rcBuildHeightfieldLayers(&ctx, *chf, tcfg.borderSize, tcfg.walkableHeight, *lset)) continue;
            for (int i = 0; i < std::min(lset->nlayers, kMaxLayersPerTile); ++i) {
                const rcHeightfieldLayer& layer = lset->layers[i];
                dtTileCacheLayerHeader header{};
                header.magic = DT_TILECACHE_MAGIC;
                header.version = DT_TILECACHE_VERSION;
                header.tx = tx;
                header.ty = ty;
                // The layers of one tile share tx and ty, so this index is what tells them apart.
                header.tlayer = i;
                dtVcopy(header.bmin, layer.bmin);
                dtVcopy(header.bmax, layer.bmax);
                header.width = static_cast<unsigned char>(layer.width);
                header.height = static_cast<unsigned char>(layer.height);
                header.minx = static_cast<unsigned char>(layer.minx);
                header.maxx = static_cast<unsigned char>(layer.maxx);
                header.miny = static_cast<unsigned char>(layer.miny);
                header.maxy = static_cast<unsigned char>(layer.maxy);
                header.hmin = static_cast<unsigned short>(layer.hmin);
                header.hmax = static_cast<unsigned short>(layer.hmax);
                LayerData out;
                if (dtStatusFailed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas, layer.cons,
                                                         &out.data, &out.size)))
                    continue;
                layers.push_back(out);
            }
        }
    }
    // Nothing walkable was found, for example when all triangles face down or are too steep.
    if (layers.empty()) return false;

    // Poly references are 32 bits: tile bits, polygon bits and at least 10 salt bits share them.
    const int max_tiles = next_pow2(static_cast<int>(layers.size()));
    const int tile_bits = ilog2(max_tiles);
    // 100 layers round up to 128 tiles, which take 7 bits and leave 15 for polygons and 10 for
    // salt. With more than 16384 layers fewer than 8 polygon bits remain, and the bake is refused.
    const int poly_bits = std::min(22 - tile_bits, 16);
    if (poly_bits < 8) {
        free_layers();
        warning("Navigation: the scene needs too many tiles (" + std::to_string(layers.size()) +
                "); raise tile_size or cell_size.");
        return false;
    }

    dtTileCacheParams tcp{};
    // The cache and the mesh below must share origin and tile size, or the tiles would be placed
    // in the wrong grid cells.
    rcVcopy(tcp.orig, cfg.bmin);
    tcp.cs = cfg.cs;
    tcp.ch = cfg.ch;
    tcp.width = tile_size;
    tcp.height = tile_size;
    // Unlike the counts in cfg, these agent sizes are in world units.
    tcp.walkableHeight = s.agent_height;
    tcp.walkableRadius = s.agent_radius;
    tcp.walkableClimb = s.step_height;
    tcp.maxSimplificationError = s.max_edge_error;
    tcp.maxTiles = max_tiles;
    // One slot is used per piece, not per obstacle, so a large box cut into six pieces takes six.
    tcp.maxObstacles = std::max(1, s.max_obstacles);
    cache.reset(dtAllocTileCache());
    if (!cache || dtStatusFailed(cache->init(&tcp, &allocator, &compressor, &mesh_process))) {
        free_layers();
        cache.reset();
        warning("Navigation: could not set up the tile cache.");
        return false;
    }

    dtNavMeshParams nmp{};
    rcVcopy(nmp.orig, cfg.bmin);
    nmp.tileWidth = tile_world;
    nmp.tileHeight = tile_world;
    nmp.maxTiles = max_tiles;
    nmp.maxPolys = 1 << poly_bits;
    mesh.reset(dtAllocNavMesh());
    if (!mesh || dtStatusFailed(mesh->init(&nmp))) {
        free_layers();
        cache.reset();
        mesh.reset();
        warning("Navigation: could not set up the navigation mesh.");
        return false;
    }

    bool failed = false;
    for (LayerData& l : layers) {
        // On success the flag makes the cache responsible for freeing the data. On failure
        // ownership stays here, so the data is freed at once and the bake carries on without that
        // layer.
        if (dtStatusFailed(cache->addTile(l.data, l.size, DT_COMPRESSEDTILE_FREE_DATA, nullptr))) {
            dtFree(l.data);
            failed = true;
        }
        l.data = nullptr;
    }
    layers.clear();
    if (failed) warning("Navigation: some tiles could not be stored.");
    // Adding layers makes no polygons yet; this pass builds the mesh tiles from every layer of
    // each grid cell.
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) cache->buildNavMeshTilesAt(tx, ty, mesh.get());

    query.reset(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), kQueryNodes))) {
        query.reset();
        cache.reset();
        mesh.reset();
        warning("Navigation: could not set up path queries.");
        return false;
    }
    filter.setIncludeFlags(kWalkableFlag);
    filter.setExcludeFlags(0);
    return true;
}

bool NavMesh::build(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices,
                    const NavSettings& settings) {
    // Stored first because both the bake and the carving read the settings from Impl. They replace
    // the old ones even when the build fails.
    impl_->settings = settings;
    const bool ok = impl_->build(vertices, indices);
    if (!ok) {
        impl_->query.reset();
        impl_->cache.reset();
        impl_->mesh.reset();
        return false;
    }
    // Carving comes before the polygon count, so a floor that obstacles cover completely also
    // makes the build fail.
    impl_->apply_pending();
    if (polygon_count() == 0) {
        clear();
        return false;
    }
    return true;
}

// Drops the mesh but keeps the settings and obstacles. The obstacles become dirty again, so
// has_pending_changes stays true while there are any, until a build carves them.
void NavMesh::clear() {
    impl_->query.reset();
    impl_->cache.reset();
    impl_->mesh.reset();
    ++impl_->revision;
    for (auto& [id, ob] : impl_->obstacles) {
        ob.refs.clear();
        impl_->mark_dirty(ob);
    }
}

bool NavMesh::empty() const { return !impl_->built(); }

const NavSettings& NavMesh::settings() const { return impl_->settings; }

int NavMesh::tile_count() const {
    if (!impl_->built()) return 0;
    const dtNavMesh& m = *impl_->mesh;
    int n = 0;
    for (int i = 0; i < m.getMaxTiles(); ++i) {
        const dtMeshTile* t = m.getTile(i);
        // Unused slots have no header, and a layer that is carved away can leave a tile without
        // polygons; neither counts.
        if (t && t->header && t->header->polyCount > 0) ++n;
    }
    return n;
}

int NavMesh::polygon_count() const {
    if (!impl_->built()) return 0;
    const dtNavMesh& m = *impl_->mesh;
    int n = 0;
    for (int i = 0; i < m.getMaxTiles(); ++i) {
        const dtMeshTile* t = m.getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

ObstacleId NavMesh::add_box_obstacle(Vec3 center, Vec3 half_extents, float yaw_deg) {
    if (!is_finite(center) || !is_finite(half_extents) || !std::isfinite(yaw_deg)) {
        impl_->warning("Navigation: an obstacle with a non-finite position, size or angle was ignored.");
        return {};
    }
    // Ids count up from 1 and are not handed out again after a removal, so an old id does not come
    // to mean a newer obstacle until the counter wraps.
    const uint32_t id = impl_->next_id++;
    Impl::Obstacle ob;
    ob.center = center;
    ob.half = half_extents;
    ob.yaw_deg = yaw_deg;
    ob.dirty = true;
    impl_->obstacles.emplace(id, std::move(ob));
    // The entry was created dirty, so mark_dirty would not count it.
    ++impl_->pending;
    return ObstacleId{id};
}

bool NavMesh::move_obstacle(ObstacleId id, Vec3 center, Vec3 half_extents, float yaw_deg) {
    auto it = impl_->obstacles.find(id.value);
    // A removed obstacle counts as unknown at once, even while its entry waits for the next
    // update.
    if (it == impl_->obstacles.end() || !it->second.live) {
        impl_->warning("Navigation: move of an unknown obstacle (" + std::to_string(id.value) + ") ignored.");
        return false;
    }
    if (!is_finite(center) || !is_finite(half_extents) || !std::isfinite(yaw_deg)) {
        impl_->warning("Navigation: an obstacle move to a non-finite position, size or angle was ignored.");
        return false;
    }
    Impl::Obstacle& ob = it->second;
    ob.center = center;
    ob.half = half_extents;
    ob.yaw_deg = yaw_deg;
    impl_->mark_dirty(ob);
    return true;
}

bool NavMesh::remove_obstacle(ObstacleId id) {
    auto it = impl_->obstacles.find(id.value);
    if (it == impl_->obstacles.end() || !it->second.live) {
        impl_->warning("Navigation: removal of an unknown obstacle (" + std::to_string(id.value) + ") ignored.");
        return false;
    }
    // The hole in the mesh remains until the next update. An obstacle that was never carved has no
    // pieces and is then simply erased.
    it->second.live = false;
    impl_->mark_dirty(it->second);
    return true;
}

bool NavMesh::has_obstacle(ObstacleId id) const {
    auto it = impl_->obstacles.find(id.value);
    return it != impl_->obstacles.end() && it->second.live;
}

int NavMesh::obstacle_count() const {
    int n = 0;
    // Entries waiting for their removal to be applied are left out, in agreement with
    // has_obstacle.
    for (const auto& [id, ob] : impl_->obstacles) n += ob.live ? 1 : 0;
    return n;
}

bool NavMesh::has_pending_changes() const { return impl_->pending > 0; }

int NavMesh::update() { return impl_->apply_pending(); }

uint64_t NavMesh::revision() const { return impl_->revision; }

// Looks in a box reaching extents to each side of p, so the sizes are half sizes and their sign is
// ignored. Returns nothing when no walkable polygon lies in the box.
std::optional<Vec3> NavMesh::nearest_point(Vec3 p, Vec3 extents) const {
    if (!impl_->built()) return std::nullopt;
    if (!is_finite(p) || !is_finite(extents)) {
        impl_->warning("Navigation: nearest point asked for a non-finite position.");
        return std::nullopt;
    }
    const float c[3] = {p.x, p.y, p.z};
    const float e[3] = {std::fabs(extents.x), std::fabs(extents.y), std::fabs(extents.z)};
    dtPolyRef ref = 0;
    float out[3];
    // A search that finds nothing still succeeds in Detour and leaves the reference at 0, so both
    // have to be tested.
    if (dtStatusFailed(impl_->query->findNearestPoly(c, e, &impl_->filter, &ref, out)) || ref == 0) return std::nullopt;
    return Vec3{out[0], out[1], out[2]};
}

std::optional<Vec3> NavMesh::nearest_point(Vec3 p) const { return nearest_point(p, impl_->settings.query_extents); }

// Snaps both ends to the mesh, finds the chain of polygons between them, then pulls a string
// through that chain to get the corners. Though const, it uses the query's shared search nodes, so
// calls on one NavMesh must not run at the same time.
NavPath NavMesh::find_path(Vec3 start, Vec3 end) const {
    NavPath path;
    if (!impl_->built()) return path;
    if (!is_finite(start) || !is_finite(end)) {
        impl_->warning("Navigation: a path was asked for between non-finite points.");
        return path;
    }
    const dtNavMeshQuery& q = *impl_->query;
    const dtQueryFilter& filter = impl_->filter;
    const Vec3 ext = impl_->settings.query_extents;
    const float e[3] = {std::fabs(ext.x), std::fabs(ext.y), std::fabs(ext.z)};
    const float sp[3] = {start.x, start.y, start.z};
    const float ep[3] = {end.x, end.y, end.z};
    dtPolyRef start_ref = 0, end_ref = 0;
    float start_pt[3], end_pt[3];
    if (dtStatusFailed(q.findNearestPoly(sp, e, &filter, &start_ref, start_pt)) || start_ref == 0) return path;
    if (dtStatusFailed(q.findNearestPoly(ep, e, &filter, &end_ref, end_pt)) || end_ref == 0) return path;

    std::vector<dtPolyRef> polys(kMaxPathPolys);
    int npolys = 0;
    const dtStatus st = q.findPath(start_ref, end_ref, start_pt, end_pt, &filter, polys.data(), &npolys, kMaxPathPolys);
    if (dtStatusFailed(st) || npolys == 0) return path;
    // The second test catches a chain longer than kMaxPathPolys: Detour then keeps the leading
    // polygons and reports a full buffer instead of a partial result, and the last one kept is not
    // the destination's.
    const bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[npolys - 1] != end_ref;
    if (partial) {
        // Head for the point of the last reached polygon that is closest to the destination.
        float closest[3];
        if (dtStatusFailed(q.closestPointOnPoly(polys[npolys - 1], end_pt, closest, nullptr))) return path;
        // The string must end inside the last polygon of the chain, so the reachable point takes
        // the place of the wanted one.
        dtVcopy(end_pt, closest);
    }

    // Three floats per corner, x, y and z, unpacked again below.
    std::vector<float> straight(kMaxCorners * 3);
    int ncorners = 0;
    if (dtStatusFailed(q.findStraightPath(start_pt, end_pt, polys.data(), npolys, straight.data(), nullptr, nullptr,
                                          &ncorners, kMaxCorners)) ||
        ncorners == 0)
        return path;
    path.corners.reserve(static_cast<size_t>(ncorners));
    for (int i = 0; i < ncorners; ++i)
        path.corners.push_back(Vec3{straight[i * 3], straight[i * 3 + 1], straight[i * 3 + 2]});
    path.status = partial ? PathStatus::Partial : PathStatus::Complete;
    return path;
}

}  // namespace tg
