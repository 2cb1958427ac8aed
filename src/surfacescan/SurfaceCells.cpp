/*
 * Divides a device into equal cells of whole sectors and keeps for each the worst state marked on
 * it. Reset comes first, since it sizes the vector that the other methods work on; until then Mark
 * changes nothing.
 */
#include "surfacescan/SurfaceCells.h"

#include <algorithm>

void TSurfaceCells::Reset(std::int64_t size, std::int64_t sector) {
    FSize = std::max<std::int64_t>(size, 0);
    sector = std::max<std::int64_t>(sector, 1);
    const std::int64_t wanted = std::clamp<std::int64_t>(FSize / BytesPerCellAim, FewestCells, MostCells);
    const std::int64_t sectors = (FSize + sector - 1) / sector;
    // At least the cells wanted (a device of fewer sectors has a cell a sector), at most MostCells.
    std::int64_t sectorsPerCell = std::max<std::int64_t>(1, sectors / wanted);
    // Rounding down can give one cell too many: 2 TiB in 512-byte sectors wants 4000 cells, but
    // 1073741 sectors a cell would make 4001, so the rounded-up 1073742 is taken.
    if ((sectors + sectorsPerCell - 1) / sectorsPerCell > MostCells) sectorsPerCell = (sectors + MostCells - 1) / MostCells;
    FCellBytes = sectorsPerCell * sector;
    const std::int64_t count = FSize == 0 ? 0 : (FSize + FCellBytes - 1) / FCellBytes;
    FStates.assign(static_cast<std::size_t>(count), TRegionState::NotYetRead);
}

int TSurfaceCells::CellOf(std::int64_t offset) const {
    return static_cast<int>(std::clamp<std::int64_t>(offset / FCellBytes, 0, std::max(Count() - 1, 0)));
}

void TSurfaceCells::Mark(std::int64_t offset, std::int64_t length, TRegionState state) {
    if (FStates.empty() || length <= 0 || offset >= FSize || offset < 0) return;
    const int first = CellOf(offset);
    // Takes the last byte read, not the end, so that a region ending on a cell's boundary leaves
    // the next cell alone.
    const int last = CellOf(std::min(offset + length, FSize) - 1);
    for (int cell = first; cell <= last; ++cell) {
        TRegionState& shown = FStates[static_cast<std::size_t>(cell)];
        // The enum's order is the ranking: a later Normal cannot hide an Unreadable.
        shown = std::max(shown, state);
    }
}

std::array<int, RegionStateCount> TSurfaceCells::Tally() const {
    std::array<int, RegionStateCount> tally{};
    for (TRegionState state : FStates) ++tally[static_cast<std::size_t>(state)];
    return tally;
}
