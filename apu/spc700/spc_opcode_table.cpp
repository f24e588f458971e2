// The console core's handler table, built from the opcode rows.
#include "apu/spc700/private/spc_opcode_rows.h"
#include "apu/spc700/spc_core.h"

namespace vorlan::apu {

static_assert(spc::RowsAreInOpcodeOrder<SpcCore>());

const std::array<SpcHandler, 256> SpcOpcodeTable = spc::MakeHandlerTable<SpcCore>();

} // namespace vorlan::apu
