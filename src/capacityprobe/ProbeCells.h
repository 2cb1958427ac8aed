#pragma once
// The probe map's model: the device cut into cells of one length, a fixed
// share of its size each, every cell holding the worst state of the places
// in it. Pure; the map widget paints it.
#include <array>
#include <cstdint>
#include <vector>

#include "capacityprobe/ProbeEvent.h"

class TProbeCells {
public:
    // A 4 Gio stick's grid of 64 Mio steps falls in cells of its own, its
    // first and last stretch (a place a Mio) in a few dozen.
    static constexpr int MostCells = 1024;

    // A device of `size` bytes; `planned`: the offsets of the places still to be
    // read back, each `placeBytes` long (not yet probed until then).
    void Reset(std::int64_t size, const std::vector<std::int64_t>& planned, std::int64_t placeBytes);
    // The places of a round, each `placeBytes` long, are still to be read back.
    void MarkPlanned(const engine::events::TPlacePlan& plan, std::int64_t placeBytes);
    // The place [offset, offset + length) was read back with `state`.
    void Mark(std::int64_t offset, std::int64_t length, TProbeCellState state);

    int Count() const { return static_cast<int>(FStates.size()); }
    std::int64_t CellBytes() const { return FCellBytes; }
    TProbeCellState State(int cell) const { return FStates[static_cast<std::size_t>(cell)]; }
    // The cell that holds byte `offset`.
    int CellOf(std::int64_t offset) const;
    // How many cells show each state, indexed by the state.
    std::array<int, ProbeCellStateCount> Tally() const;

private:
    std::int64_t FSize = 0;
    std::int64_t FCellBytes = 1;
    std::vector<TProbeCellState> FStates;
};
