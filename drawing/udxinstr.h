/* Instruction numbers and names of the operations the metafile formats store. The
 * metafile writers and players read the same table. */
#ifndef NORVA_DRAWING_UDXINSTR_H
#define NORVA_DRAWING_UDXINSTR_H

#include <cstdint>

struct UdxInstruction {
    int32_t number;
    const char *name; /* null on the closing entry */
};

enum { UDX_INSTRUCTION_COUNT = 47 };

/* The 47 entries in their stored order, then an entry without a name. */
extern const UdxInstruction g_udxInstructions[UDX_INSTRUCTION_COUNT + 1];

/* The name of an instruction number, or null when the table has none. */
const char *UdxInstructionName(int32_t number);

#endif
