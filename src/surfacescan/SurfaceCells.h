#pragma once
// The map's model: the device cut into cells of one length, each holding the
// worst state of the regions read in it. Pure; the map widget paints it.
#include <array>
#include <cstdint>
#include <vector>

#include "surfacescan/SurfaceEvent.h"

class TSurfaceCells {
public:
    // Between these many cells, by the device's size: a cell per 256 Mio, so a
    // small stick shows fine detail and a large disk still fits the window.
    static constexpr int FewestCells = 1000;
    static constexpr int MostCells = 4000;
    static constexpr std::int64_t BytesPerCellAim = std::int64_t{256} << 20;

    // A device of `size` bytes read in sectors of `sector` bytes: a cell is a
    // whole number of sectors (one sector at least), so a device of fewer than
    // FewestCells sectors has a cell a sector.
    void Reset(std::int64_t size, std::int64_t sector);
    // The region [offset, offset + length) was read with `state`.
    void Mark(std::int64_t offset, std::int64_t length, TRegionState state);

    int Count() const { return static_cast<int>(FStates.size()); }
    std::int64_t CellBytes() const { return FCellBytes; }
    TRegionState State(int cell) const { return FStates[static_cast<std::size_t>(cell)]; }
    // The cell that holds byte `offset`.
    int CellOf(std::int64_t offset) const;
    // How many cells show each state, indexed by the state.
    std::array<int, RegionStateCount> Tally() const;

private:
    std::int64_t FSize = 0;
    std::int64_t FCellBytes = 1;
    std::vector<TRegionState> FStates;
};
