// The instruction table, searched linearly (it is short and read rarely).
#include "drawing/udxinstr.h"

// The entries are not sorted by number (0, 88, 13, ...), which rules out a binary search. Number 0
// occurs twice, as "Null" in front and again on the closing entry, so only the null name marks the
// end.
const UdxInstruction g_udxInstructions[UDX_INSTRUCTION_COUNT + 1] = {
    {0, "Null"},           {88, "AddClippingRegion"}, {13, "BeginGroup"},
    {11, "BeginLayer"},    {9, "BeginPage"},          {70, "BeginTextObject"},
    {72, "BeginTextGroup"}, {2, "Comment"},           {90, "ClearClipping"},
    {69, "DrawImage"},     {65, "DrawChars"},         {66, "Ellipse"},
    {14, "EndGroup"},      {12, "EndLayer"},          {10, "EndPage"},
    {18, "EndSection"},    {71, "EndTextObject"},     {73, "EndTextGroup"},
    {74, "SetTextStyle"},  {67, "PolyCurve"},         {68, "Rectangle"},
    {89, "RemoveLastClippingRegion"}, {85, "SetCharStyle"}, {3, "SetThumbnail"},
    {93, "SetGlobalTransfo"}, {94, "AddGlobalTransfo"}, {95, "RestoreLastGlobalTransfo"},
    {1, "Meta"},           {20, "BeginTextStream"},   {21, "EndTextStream"},
    {98, "TextFrame"},     {99, "BeginParagraph"},    {100, "EndParagraph"},
    {101, "CharInfo"},     {102, "Characters"},       {17, "BeginProcedure"},
    {103, "PushTint"},     {104, "PopTint"},          {86, "SimpleWideText"},
    {91, "PushMappingMode"}, {92, "PopMappingMode"},  {22, "BeginEmbedded"},
    {23, "EndEmbedded"},   {15, "BeginList"},         {16, "EndList"},
    {110, "JumpRelative"}, {111, "JumpAbsolute"},     {0, nullptr},
};

const char *UdxInstructionName(int32_t number) {
    // The test is on the name, not the number, because the first entry is already numbered 0. Thus
    // 0 gives "Null", 67 gives "PolyCurve", and 19, which no entry has, runs to the closing entry
    // and gives null.
    for (const UdxInstruction *entry = g_udxInstructions; entry->name; ++entry)
        if (entry->number == number) return entry->name;
    return nullptr;
}
