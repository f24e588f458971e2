// The GSU's handler and length tables, built from the opcode rows.
#include "coprocessors/gsu/private/gsu_opcode_rows.h"

namespace vorlan::coprocessors {
namespace {

static_assert(gsu::RowsAreInOpcodeOrder());
static_assert(gsu::SharedSlotsNameOwnHandlers());

constexpr std::array<GsuHandler, 1024> MakeHandlerTable() {
    // Rows must cover all 256 opcodes: an unfilled entry stays null, and GsuCore::Run calls
    // entries without testing them.
    std::array<GsuHandler, 1024> table = {};
    for (const gsu::GsuOpcodeRow& row : gsu::GsuOpcodeRows) {
        // The mode lands in bits 8-9, where Run ORs in `alt`: opcode $4C with ALT $100 uses entry
        // $14C.
        for (uint32_t mode = 0; mode < 4; ++mode)
            table[row.opcode | mode << 8] = gsu::HandlerOf(row, mode);
    }
    return table;
}

constexpr std::array<uint8_t, 256> MakeLengthTable() {
    std::array<uint8_t, 256> table = {};
    // Run advances R15 by this length, or by one less for an opcode in the delay slot.
    for (uint32_t opcode = 0; opcode < 256; ++opcode)
        table[opcode] = gsu::InstructionLength(opcode);
    return table;
}

} // namespace

const std::array<GsuHandler, 1024> GsuOpcodeTable = MakeHandlerTable();
const std::array<uint8_t, 256> GsuLengthTable = MakeLengthTable();

} // namespace vorlan::coprocessors
