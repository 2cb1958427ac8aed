/*
 * Keeps the probe map as an array of cell states. Reset sets the geometry, which the other methods
 * rely on, and each change of state then goes through Mark, which can raise a cell's state but not
 * lower it.
 */
#include "capacityprobe/ProbeCells.h"

#include <algorithm>

void TProbeCells::Reset(std::int64_t size, const std::vector<std::int64_t>& planned, std::int64_t placeBytes) {
    FSize = std::max<std::int64_t>(size, 0);
    // Rounded up so that the count stays within MostCells: 4 GiB gives 1024 cells of 4 MiB, while
    // 1025 bytes give 513 cells of 2 bytes. The minimum of 1 keeps an empty device from dividing
    // by zero.
    FCellBytes = std::max<std::int64_t>(1, (FSize + MostCells - 1) / MostCells);
    const std::int64_t count = (FSize + FCellBytes - 1) / FCellBytes;
    FStates.assign(static_cast<std::size_t>(count), TProbeCellState::NoPlace);
    for (const std::int64_t offset : planned) Mark(offset, placeBytes, TProbeCellState::NotYetProbed);
}

void TProbeCells::MarkPlanned(const engine::events::TPlacePlan& plan, std::int64_t placeBytes) {
    constexpr TProbeCellState planned = TProbeCellState::NotYetProbed;
    if (plan.gridCount > 0 && plan.gridStart >= 0 && plan.gridStart < FSize) {
        // A step of zero must not reach the division below.
        if (plan.gridCount == 1 || plan.gridStep <= 0) {
            Mark(plan.gridStart, placeBytes, planned);
        } else if (plan.gridStep <= FCellBytes) {
            // A place in every cell of the grid's span: the span at once, however many places it holds.
            const std::int64_t inside = std::min(plan.gridCount - 1, (FSize - 1 - plan.gridStart) / plan.gridStep);
            // With 4 MiB cells, 64 places a MiB apart from offset 0 give inside = 63, and a
            // 4096-byte place ends in cell 15, so cells 0 to 15 are marked.
            Mark(plan.gridStart, inside * plan.gridStep + placeBytes, planned);
        } else {
            // Fewer places inside the device than cells; a count beyond its end stops there.
            std::int64_t offset = plan.gridStart;
            for (std::int64_t i = 0; i < plan.gridCount && offset < FSize; ++i, offset += plan.gridStep)
                Mark(offset, placeBytes, planned);
        }
    }
    for (const std::int64_t offset : plan.offsets) Mark(offset, placeBytes, planned);
}

int TProbeCells::CellOf(std::int64_t offset) const {
    // The inner max keeps the clamp's bounds in order on an empty map, where the result 0 is not a
    // valid index.
    return static_cast<int>(std::clamp<std::int64_t>(offset / FCellBytes, 0, std::max(Count() - 1, 0)));
}

void TProbeCells::Mark(std::int64_t offset, std::int64_t length, TProbeCellState state) {
    if (FStates.empty() || length <= 0 || offset >= FSize || offset < 0) return;
    const int first = CellOf(offset);
    // The end is exclusive, hence the -1: 4 MiB at offset 0 stays in cell 0 when cells are 4 MiB
    // long.
    const int last = CellOf(std::min(offset + length, FSize) - 1);
    for (int cell = first; cell <= last; ++cell) {
        TProbeCellState& shown = FStates[static_cast<std::size_t>(cell)];
        // Relies on the enum's order from best to worst. A cell already Lost stays so after a Kept
        // place, and planning a new round does not turn a Kept cell back to NotYetProbed.
        shown = std::max(shown, state);
    }
}

std::array<int, ProbeCellStateCount> TProbeCells::Tally() const {
    std::array<int, ProbeCellStateCount> tally{};
    for (TProbeCellState state : FStates) ++tally[static_cast<std::size_t>(state)];
    return tally;
}
