/* Building structures in memory: edit records, their storage areas, appending
 * instructions, groups, branches, requests and colour specifications. */
#include "engine/dlist/dldb.h"

#include "engine/dlist/dlbytes.h"

#include <cstring>

namespace {

const char kEdit[] = "dldb_edit";
// Zero means the setting has not been read yet.
int32_t g_areaSize = 0;

// Reads the switch once and keeps it, in longwords; 2000 is passed as the default and 0x1000000 is
// the cap. A setting of zero or below makes dl_alloc_area give each node an area of its own size.
int32_t AreaSize() {
    if (!g_areaSize) {
        long size = _ZrGetLongSwitch("ZrAreaSize", 2000);
        g_areaSize = size > 0x1000000 ? 0x1000000 : static_cast<int32_t>(size);
    }
    return g_areaSize;
}

void EmptyBox(double box[4]) {
    box[0] = DL_EMPTY_BOX_MIN;
    box[1] = DL_EMPTY_BOX_MAX;
    box[2] = DL_EMPTY_BOX_MIN;
    box[3] = DL_EMPTY_BOX_MAX;
}

// Entries 0 and 2 hold the lower bounds, 1 and 3 the upper ones, so the box can grow here but not
// shrink.
void ExtendBox(double box[4], const double by[4]) {
    if (by[0] < box[0]) box[0] = by[0];
    if (by[1] > box[1]) box[1] = by[1];
    if (by[2] < box[2]) box[2] = by[2];
    if (by[3] > box[3]) box[3] = by[3];
}

/* Appends a node of n data longwords; the header is written, the data copied from
 * data when given (else left zero). */
uint32_t *AppendNode(DlEditRecord *edit, uint32_t header, const void *data, int32_t n) {
    // A node is a link longword, the header and then n data longwords. The link is copied over the
    // first longword with the header right behind it, so the layout relies on pointers that are
    // one longword wide.
    uint32_t *node = dl_alloc_area(edit, n);
    if (!node) return nullptr;
    node[0] = 0;
    node[1] = header;
    if (data && n > 0) std::memcpy(node + 2, data, static_cast<size_t>(n) * 4);
    if (edit->lastNode)
        std::memcpy(edit->lastNode, &node, sizeof node);
    else
        edit->firstNode = node;
    // Callers get the address of the header, not of the node: the link sits one longword before it
    // and the data one after.
    edit->lastNode = node;
    return node + 1;
}

// The header carries the bare DL_PSEUDO mark without n, so the number of data longwords cannot be
// read back from it. The edit's length is left alone too.
uint32_t *AppendPseudo(DlEditRecord *edit, uint8_t code, const void *data, int32_t n) {
    return AppendNode(edit, dl_make_header(DL_CONTROL, code, DL_PSEUDO), data, n);
}

// How dl_build_instruction reads its two data arguments: as plain values, as a pointer to
// longwords, as a pointer to a double plus an index, as a group record, as pairs of doubles, or as
// one point plus text longwords.
enum Source { SRC_REFUSED, SRC_VALUES, SRC_COPY, SRC_DOUBLE_INDEX, SRC_GROUP, SRC_POINTS, SRC_TEXT };

// Decides by class and code whether an instruction may be built and where its data comes from. A
// new opcode has to be admitted here first, or dl_build_instruction refuses it.
Source SourceOf(int cls, int code) {
    switch (cls) {
        case DL_CONTROL:
            if (code >= 0 && code <= 3) return SRC_VALUES;
            return code == DL_CALL_SCALED || code == DL_TAG ? SRC_COPY : SRC_REFUSED;
        case DL_LINE_ATTR:
        case DL_FILL_ATTR:
            return code >= 0 && code <= 2 ? SRC_VALUES : SRC_REFUSED;
        case DL_TEXT_ATTR:
            if (code >= 0 && code <= 3) return SRC_VALUES;
            return code >= 4 && code <= 6 ? SRC_COPY : SRC_REFUSED;
        case DL_UDA:
        case DL_IMAGE:
        case DL_PDC_TEXT:
            return SRC_COPY;
        case DL_NAMESET:
            return code == DL_NS_LOAD ? SRC_VALUES : SRC_REFUSED;
        case DL_COMPARE:
            if (code == DL_A16_TABLE || code == DL_B16_TABLE) return SRC_VALUES;
            return code == DL_F32_TABLE ? SRC_DOUBLE_INDEX : SRC_REFUSED;
        case DL_BOUNDING_BOX:
            return SRC_GROUP;
        case DL_LINE:
        case DL_FILL:
            return code == 0 ? SRC_POINTS : SRC_REFUSED;
        case DL_TEXT:
            return SRC_TEXT;
        default:
            return SRC_REFUSED;
    }
}

// The edit keeps one running box, for the innermost open group. Before it is emptied for the new
// group, its content is saved in the enclosing group's record, from which dl_close_group takes it
// back.
void OpenGroupDone(DlEditRecord *edit, uint32_t *header) {
    if (edit->group.parent) {
        DlGroupRecord current;
        dl_group_get(edit->group.parent, &current);
        std::memcpy(current.box, edit->group.box, sizeof current.box);
        dl_group_put(edit->group.parent, &current);
    }
    EmptyBox(edit->group.box);
    edit->group.parent = header + 1;
}

// The record already names the enclosing group when it is copied into the node, and the edit's own
// state changes only after the append succeeded, so a failure leaves the nesting as it was. The
// bounding box form adds 3 to the edit's length (count 2 plus header), the marker form nothing,
// though both store a full group record.
uint32_t *OpenGroup(DlEditRecord *edit, bool marker) {
    if (!edit) return nullptr;
    DlGroupRecord record;
    record.closing = nullptr;
    record.parent = edit->group.parent;
    EmptyBox(record.box);
    uint32_t data[DL_GROUP_LONGS];
    std::memcpy(data, &record, sizeof data);
    uint32_t *header =
        marker ? dl_build_instruction(edit, DL_CONTROL, DL_PSEUDO_GROUP_OPEN, DL_PSEUDO | DL_GROUP_LONGS,
                                      reinterpret_cast<uintptr_t>(data), 0)
               : dl_build_instruction(edit, DL_BOUNDING_BOX, 0, 2, reinterpret_cast<uintptr_t>(data), 0);
    if (header) OpenGroupDone(edit, header);
    return header;
}

struct PoolNode {
    PoolNode *link;
    uint32_t words[3];
    double box[4];
};
// Head of the list of free nodes, shared by every caller of dl_node_take.
PoolNode *g_pool = nullptr;

}  // namespace

// Group records lie inside node data, which is only sure to be longword aligned, so they are
// copied in and out rather than accessed through a cast pointer.
void dl_group_get(const uint32_t *data, DlGroupRecord *group) { std::memcpy(group, data, sizeof *group); }
void dl_group_put(uint32_t *data, const DlGroupRecord *group) { std::memcpy(data, group, sizeof *group); }

// Creates an edit and, when db is given, installs it in the slot, replacing and freeing any edit
// already there. Without db the slot number is stored unchecked. Fields not set here, such as the
// area and node lists, rely on _ZrAllocate returning zeroed memory.
DlEditRecord *dldb_edit(DldbRecord *db, int32_t slot) {
    _ZrCallEnter(kEdit);
    if (db && (slot < 0 || slot >= db->slotCount)) {
        dl_store32(zr_error_data, static_cast<uint32_t>(slot));
        _ZrRecordError(kEdit, DLDB_ERR_SLOT, 4);
        _ZrCallLeave();
        return nullptr;
    }
    DlEditRecord *edit = static_cast<DlEditRecord *>(_ZrAllocate(sizeof(DlEditRecord)));
    if (!edit) {
        _ZrRecordError(kEdit, DLDB_ERR_EDIT_ALLOC, 0);
        _ZrCallLeave();
        return nullptr;
    }
    edit->length = db ? 1 : 0; /* room for the closing RET */
    edit->slot = slot;
    edit->db = db;
    EmptyBox(edit->group.box);
    if (db) {
        // usedCount is one more than the highest slot edited: slot 4 raises it to at least 5.
        if (db->usedCount < slot + 1) db->usedCount = slot + 1;
        DlEditRecord *old = db->slots[slot].edit;
        db->slots[slot].edit = edit;
        if (old) {
            // Detached first, so that dl_free_edit leaves the slot table alone, which now holds
            // the new edit.
            old->db = nullptr;
            dl_free_edit(old);
        }
    }
    _ZrCallLeave();
    return edit;
}

// Frees the edit with its areas, so every instruction pointer obtained from it becomes invalid.
// The slot is cleared only if it still refers to this edit.
void dl_free_edit(DlEditRecord *edit) {
    if (!edit) return;
    if (edit->db && edit->slot >= 0 && edit->slot < edit->db->slotCount &&
        edit->db->slots[edit->slot].edit == edit)
        edit->db->slots[edit->slot].edit = nullptr;
    for (DlArea *area = edit->firstArea; area;) {
        DlArea *next = area->next;
        _ZrFree(area->storage);
        _ZrFree(area);
        area = next;
    }
    if (edit->scratch) {
        // The scratch edit is cut off from the database so that its own release cannot clear a
        // slot.
        edit->scratch->db = nullptr;
        dl_free_edit(edit->scratch);
    }
    _ZrFree(edit);
}

// Takes a node from the first area with enough room, so addresses need not follow instruction
// order; only the links give that. With a size of 2000, 3 data longwords need 5 and leave 1995
// free, while 2500 get a separate area of 2502. The upper limit keeps both the added 2 and the
// byte count within 32 bits.
uint32_t *dl_alloc_area(DlEditRecord *edit, int32_t dataLongs) {
    if (!edit || dataLongs < 0 || dataLongs > 0x3FFFFFF0) return nullptr;
    const int32_t size = AreaSize();
    const int32_t need = dataLongs + 2;
    DlArea *area = nullptr;
    if (need <= size)
        for (DlArea *a = edit->firstArea; a && !area; a = a->next)
            if (a->free >= need) area = a;
    if (!area) {
        const int32_t longs = need > size ? need : size;
        area = static_cast<DlArea *>(_ZrAllocate(sizeof(DlArea)));
        if (!area) return nullptr;
        area->storage = static_cast<uint32_t *>(_ZrAllocate(static_cast<size_t>(longs) * 4));
        if (!area->storage) {
            _ZrFree(area);
            return nullptr;
        }
        // The fields used and next are not set, so they must come back as zero from _ZrAllocate.
        area->free = longs;
        if (edit->lastArea)
            edit->lastArea->next = area;
        else
            edit->firstArea = area;
        edit->lastArea = area;
    }
    uint32_t *node = area->storage + area->used;
    area->used += need;
    area->free -= need;
    return node;
}

// Appends one instruction and returns its header, or null if it is refused or memory runs out.
// Depending on the class and code, d1 and d2 are values or addresses; what they point at is
// copied, so callers may pass local variables.
uint32_t *dl_build_instruction(DlEditRecord *edit, int cls, int code, int count, uintptr_t d1, uintptr_t d2) {
    if (!edit || count < 0 || count > 0xFFFF) return nullptr;
    // Pseudo instructions skip the opcode check, take their data from d1 and return before the
    // length is raised.
    if (cls == DL_CONTROL && (count & DL_PSEUDO)) {
        return AppendNode(
            edit, dl_make_header(DL_CONTROL, static_cast<uint8_t>(code), static_cast<uint16_t>(count)),
            reinterpret_cast<const void *>(d1), count & 0x7FFF);
    }
    const Source source =
        cls >= 0 && cls <= 255 && code >= 0 && code <= 255 ? SourceOf(cls, code) : SRC_REFUSED;
    if (source == SRC_REFUSED || (source == SRC_DOUBLE_INDEX && count != 3) ||
        (source == SRC_TEXT && count < 1)) {
        _ZrDebugf("Unknown opcode: class = %2lx, code = %2lx", static_cast<unsigned long>(cls),
                  static_cast<unsigned long>(code));
        return nullptr;
    }
    const void *from = reinterpret_cast<const void *>(d1);
    // The header's count and the longwords stored can differ: 3 points have count 3 but take 12
    // longwords, and a text of count 5 takes 4 for its position plus 4 for the rest.
    int32_t longs = count;
    if (source == SRC_DOUBLE_INDEX) longs = 3;
    if (source == SRC_GROUP) longs = DL_GROUP_LONGS;
    if (source == SRC_POINTS) longs = 4 * count;
    if (source == SRC_TEXT) longs = 4 + (count - 1);

    uint32_t *header = AppendNode(
        edit,
        dl_make_header(static_cast<uint8_t>(cls), static_cast<uint8_t>(code), static_cast<uint16_t>(count)),
        nullptr, longs);
    if (!header) return nullptr;
    uint32_t *data = header + 1;
    switch (source) {
        case SRC_VALUES:
            // Only two values can be passed this way; with a higher count the remaining longwords
            // stay zero.
            if (count >= 1) data[0] = static_cast<uint32_t>(d1);
            if (count >= 2) data[1] = static_cast<uint32_t>(d2);
            break;
        case SRC_COPY:
        case SRC_GROUP:
            if (from) std::memcpy(data, from, static_cast<size_t>(longs) * 4);
            break;
        case SRC_DOUBLE_INDEX:
            if (from) std::memcpy(data, from, 8);
            data[2] = static_cast<uint32_t>(d2);
            break;
        case SRC_POINTS:
            if (from) {
                std::memcpy(data, from, static_cast<size_t>(longs) * 4);
                // Each point also widens the running box of the innermost open group, so extents
                // need no later pass over the instructions.
                for (int32_t i = 0; i < count; ++i)
                    dl_extend_box(edit->group.box, dl_load_double(data + 4 * i),
                                  dl_load_double(data + 4 * i + 2));
            }
            break;
        case SRC_TEXT:
            if (from) {
                std::memcpy(data, from, 16);
                // Only the text's position enters the box, not the space its characters cover.
                dl_extend_box(edit->group.box, dl_load_double(data), dl_load_double(data + 2));
            }
            if (d2 && count > 1)
                std::memcpy(data + 4, reinterpret_cast<const void *>(d2), static_cast<size_t>(count - 1) * 4);
            break;
        default:
            break;
    }
    // The length grows by the header and the count, not by the storage used: 3 points add 4.
    edit->length += count + 1;
    return header;
}

uint32_t *dl_open_bbox_group(DlEditRecord *edit) { return OpenGroup(edit, false); }
uint32_t *dl_open_marker_group(DlEditRecord *edit) { return OpenGroup(edit, true); }

// Appends the closing node, then completes the record of the innermost open group and makes the
// enclosing one current again. Without an open group the node is still appended.
uint32_t *dl_close_group(DlEditRecord *edit, uint32_t first, int32_t further, const uint32_t *more) {
    if (!edit || further < 0 || further > 0x7FFE) return nullptr;
    /* The second datum (the scale levels) is always there, 0 when not given, so
     * the writer can read it whatever the caller passed. */
    const int32_t longs = further + 1 < 2 ? 2 : further + 1;
    uint32_t local[8] = {};
    uint32_t *data =
        longs <= 8 ? local : static_cast<uint32_t *>(_ZrAllocate(static_cast<size_t>(longs) * 4));
    if (!data) return nullptr;
    data[0] = first;
    if (further > 0 && more) std::memcpy(data + 1, more, static_cast<size_t>(further) * 4);
    uint32_t *header = AppendPseudo(edit, DL_PSEUDO_GROUP_CLOSE, data, longs);
    if (data != local) _ZrFree(data);
    if (!header) return nullptr;
    if (edit->group.parent) {
        DlGroupRecord current;
        dl_group_get(edit->group.parent, &current);
        current.closing = header;
        std::memcpy(current.box, edit->group.box, sizeof current.box);
        dl_group_put(edit->group.parent, &current);
        // The running box now holds the closed group's extent. Merging the box saved by
        // OpenGroupDone turns it into the enclosing group's: a saved range of 0 to 1 and a child
        // range of 2 to 3 give 0 to 3.
        edit->group.parent = current.parent;
        if (current.parent) {
            DlGroupRecord parent;
            dl_group_get(current.parent, &parent);
            ExtendBox(edit->group.box, parent.box);
        }
    }
    return header;
}

uint32_t *dl_close_group_simple(DlEditRecord *edit, uint32_t first) {
    return dl_close_group(edit, first, 0, nullptr);
}

// The last data longword is left zero for dl_add_branch_target to fill. A nonzero mask takes the
// longword before it, which makes the count 2 instead of 1.
uint32_t *dl_add_branch(DlEditRecord *edit, int32_t mask) {
    if (mask) return dl_build_instruction(edit, DL_CONTROL, DL_BRANCH, 2, static_cast<uint32_t>(mask), 0);
    return dl_build_instruction(edit, DL_CONTROL, DL_BRANCH, 1, 0, 0);
}

// Links branch and target both ways: the target's data holds the branch's address, and the
// branch's last data longword receives the target's header.
uint32_t *dl_add_branch_target(DlEditRecord *edit, uint32_t *branch) {
    if (!edit || !branch || dl_class_of(branch) != DL_CONTROL || dl_code_of(branch) != DL_BRANCH)
        return nullptr;
    const uint16_t count = dl_count_of(branch);
    if (count < 1 || count > 2) return nullptr;
    uint32_t data[2] = {0, 0};
    std::memcpy(&data[0], &branch, sizeof branch);
    uint32_t *target = AppendPseudo(edit, DL_PSEUDO_BRANCH_TARGET, data, 2);
    // With count 1 this is the longword after the header, with count 2 the one after the mask.
    if (target) std::memcpy(branch + count, &target, sizeof target);
    return target;
}

// A request is a pseudo instruction, so it raises the request counter but not the edit's length.
// With null data its longwords are left zero.
uint32_t *dl_add_request(DlEditRecord *edit, int32_t longs, const uint32_t *data) {
    if (!edit || longs < 0 || longs > 0x7FFF) return nullptr;
    uint32_t *header = dl_build_instruction(edit, DL_CONTROL, DL_PSEUDO_REQUEST, DL_PSEUDO | longs,
                                            reinterpret_cast<uintptr_t>(data), 0);
    if (header) ++edit->requests;
    return header;
}

// A spec of -1 writes a colour of -1 and, for lines and fills, style 0. Other negative specs
// become a reference to a rendition. From zero up, the low byte is the foreground, the next the
// background and the upper 16 bits the style: 0x0002FF05 gives foreground 5, background -1 and
// style 2.
void dl_set_colours(ZrOverlayRecord *overlay, DlEditRecord *edit, int cls, int flag, int32_t spec) {
    const bool lineOrFill = cls == DL_LINE_ATTR || cls == DL_FILL_ATTR;
    if (spec == -1) {
        dl_build_instruction(edit, cls, DL_FG_COLOR, 1, static_cast<uint32_t>(-1), 0);
        if (lineOrFill) dl_build_instruction(edit, cls, DL_STYLE, 1, 0, 0);
        return;
    }
    if (spec < 0) {
        // Packs the class into the top 4 bits, the flag into the next 4 and the low 24 bits of
        // spec below: class 2, flag 1 and spec -2 give 0x21FFFFFE.
        uint32_t reference = (static_cast<uint32_t>(cls) << 28) |
                             ((static_cast<uint32_t>(flag) & 0x0F) << 24) |
                             (static_cast<uint32_t>(spec) & 0xFFFFFF);
        if (flag) _ZrAllocVRend(overlay, reference);
        dl_build_instruction(edit, DL_UDA, DL_UDA_VREND, 1, reinterpret_cast<uintptr_t>(&reference), 0);
        return;
    }
    const int32_t fg = (spec & 0xFF) == 0xFF ? -1 : (spec & 0xFF);
    const int32_t bg = ((spec >> 8) & 0xFF) == 0xFF ? -1 : ((spec >> 8) & 0xFF);
    int32_t style = (spec >> 16) & 0xFFFF;
    // Fill styles from 0xF1 up stand for negative numbers: 0xF1 is 241 and becomes -15.
    if (cls == DL_FILL_ATTR && spec > 0xF0FFFF) style -= 256;
    dl_build_instruction(edit, cls, DL_FG_COLOR, 1, static_cast<uint32_t>(fg), 0);
    if (lineOrFill) {
        dl_build_instruction(edit, cls, DL_STYLE, 1, static_cast<uint32_t>(style), 0);
        // The background is written only with a nonzero style.
        if (style != 0) dl_build_instruction(edit, cls, DL_BG_COLOR, 1, static_cast<uint32_t>(bg), 0);
    }
}

// Appends nothing for specs from zero up, for which dl_set_colours writes plain attribute
// instructions.
void dl_end_rendition(ZrOverlayRecord *, DlEditRecord *edit, int, int, int32_t spec) {
    if (spec < 0) dl_build_instruction(edit, DL_UDA, DL_UDA_VEND, 0, 0, 0);
}

// Copies data longwords starting at index first; a count of zero or less means all the rest. The
// range is clipped to the instruction's count, so with 5 longwords, first 3 and count 4, two are
// copied. The caller is not told how many, and out stays untouched when first is out of range.
void dl_get_data(const uint32_t *instruction, int32_t first, int32_t count, uint32_t *out) {
    if (!instruction || !out || first < 0) return;
    const int32_t total = dl_count_of(instruction);
    if (first >= total) return;
    int32_t n = count > 0 ? count : total - first;
    if (n > total - first) n = total - first;
    std::memcpy(out, instruction + 1 + first, static_cast<size_t>(n) * 4);
}

// Uses the same clipping as dl_get_data, so an instruction cannot be made longer this way.
void dl_set_data(uint32_t *instruction, int32_t first, int32_t count, const uint32_t *in) {
    if (!instruction || !in || first < 0) return;
    const int32_t total = dl_count_of(instruction);
    if (first >= total) return;
    int32_t n = count > 0 ? count : total - first;
    if (n > total - first) n = total - first;
    std::memcpy(instruction + 1 + first, in, static_cast<size_t>(n) * 4);
}

// Returns the edit's own running box, not a copy: it changes with later instructions and dies with
// the edit. A null rect just reads it.
const double *dl_extend_bbox(DlEditRecord *edit, const double rect[4]) {
    if (!edit) return nullptr;
    if (rect) ExtendBox(edit->group.box, rect);
    return edit->group.box;
}

// Merges the running box with the boxes saved in the open groups' records, without closing any
// group. The result is in a static buffer that the next call overwrites.
const double *dl_group_extent(const DlEditRecord *edit) {
    static double extent[4];
    EmptyBox(extent);
    if (!edit) return extent;
    std::memcpy(extent, edit->group.box, sizeof extent);
    const uint32_t *parent = edit->group.parent;
    /* Groups nest far less deeply than this; the bound only guards a damaged chain. */
    for (int guard = 0; parent && guard < 100000; ++guard) {
        DlGroupRecord record;
        dl_group_get(parent, &record);
        ExtendBox(extent, record.box);
        parent = record.parent;
    }
    return extent;
}

// Converts count coordinate pairs and returns 1 only if each one succeeded. A failed conversion
// passes the input on and the loop continues, so out is filled either way. With system 5,
// projection waits for a second pass because unwrapping compares the converted values.
int dl_project_points(ZrOverlayRecord *overlay, int32_t system, int32_t count, const double *in, double *out,
                      double box[4]) {
    if (count < 0 || (count > 0 && (!in || !out))) return 0;
    int result = 1;
    if (system == 5) {
        for (int32_t i = 0; i < count; ++i) {
            if (!_ZrOverlayConvert(overlay, 5, in[2 * i], in[2 * i + 1], 5, &out[2 * i], &out[2 * i + 1])) {
                out[2 * i] = in[2 * i];
                out[2 * i + 1] = in[2 * i + 1];
                result = 0;
            }
            if (i > 0) {
                const double previous = out[2 * i - 1];
                double &value = out[2 * i + 1];
                // Keeps neighbours within half a turn across the 180 degree line: after 179, a
                // value of -179 becomes 181. The adjusted value is then the reference for the next
                // point.
                if (value - previous > 180.0 || previous - value > 180.0)
                    value += previous > 0.0 ? 360.0 : -360.0;
            }
        }
        for (int32_t i = 0; i < count; ++i) {
            double x = out[2 * i], y = out[2 * i + 1];
            if (!_ZrOverlayProjectForward(overlay, x, y, &out[2 * i], &out[2 * i + 1])) result = 0;
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            if (!_ZrOverlayConvert(overlay, system, in[2 * i], in[2 * i + 1], 4, &out[2 * i],
                                   &out[2 * i + 1])) {
                out[2 * i] = in[2 * i];
                out[2 * i + 1] = in[2 * i + 1];
                result = 0;
            }
            // Points outside -1 to 1 are reported through the result but kept unclipped.
            if (out[2 * i] < -1.0 || out[2 * i] > 1.0 || out[2 * i + 1] < -1.0 || out[2 * i + 1] > 1.0)
                result = 0;
        }
    }
    if (box) {
        // Starts inverted so that the first ordinary point sets all four sides; with no points it
        // stays inverted.
        box[0] = 1000.0, box[1] = -1000.0, box[2] = 1000.0, box[3] = -1000.0;
        for (int32_t i = 0; i < count; ++i) dl_extend_box(box, out[2 * i], out[2 * i + 1]);
    }
    return result;
}

// Hands out nodes from a free list, refilled in blocks of 100. Single nodes must not be passed to
// _ZrFree, since they lie inside a block.
void *dl_node_take(void) {
    if (!g_pool) {
        PoolNode *block = static_cast<PoolNode *>(_ZrAllocate(100 * sizeof(PoolNode)));
        if (!block) return nullptr;
        // Chains each node to the next; the last link is not set and relies on zeroed memory to
        // end the list.
        for (int i = 0; i < 99; ++i) block[i].link = &block[i + 1];
        g_pool = block;
    }
    PoolNode *node = g_pool;
    g_pool = node->link;
    // Only the link is cleared; the other fields are handed over as they are.
    node->link = nullptr;
    return node;
}
