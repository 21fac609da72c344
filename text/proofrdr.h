/* The proofreader's exchange with the proofing-tools library: the rule request block and
   the rule entries the library hands back. */
#ifndef NORVA_TEXT_PROOFRDR_H
#define NORVA_TEXT_PROOFRDR_H

#include <cstddef>
#include <cstdint>

/* PRrule request codes. */
enum : int32_t {
    PR_RULE_RELEASE = 17,
    PR_RULE_SET = 0x200,
    PR_RULE_TEXT = 0x300,
    PR_RULE_LIST = 0x400,
    PR_RULE_SET_MODE = 0x500,
    PR_RULE_RESET = 0x600,
    PR_RULE_QUERY_MODE = 0x700,
};

/* Rule state bits: first and second check column on or off. */
enum : uint8_t { PR_RULE_FIRST_ON = 0x01, PR_RULE_FIRST_OFF = 0x02, PR_RULE_SECOND_ON = 0x04, PR_RULE_SECOND_OFF = 0x08 };

struct PRRuleEntry {
    const char *text;
    uint16_t reserved4;
    uint8_t id;
    uint8_t state;
    uint32_t reserved8;
    PRRuleEntry *next;
};
static_assert(sizeof(PRRuleEntry) == 16, "rule entry size");
static_assert(offsetof(PRRuleEntry, id) == 6 && offsetof(PRRuleEntry, state) == 7 && offsetof(PRRuleEntry, next) == 12,
              "rule entry layout");

/* Cleared before each call. */
struct PRRuleBlock {
    uint8_t appId;
    uint8_t dbId;
    uint8_t textRuleId;  /* rule whose text is asked for */
    uint8_t setRuleId;   /* rule to set; 0 for a list request */
    uint8_t reserved4;
    uint8_t language;
    uint8_t state;       /* for a set request */
    uint8_t listMarker;  /* 255 for list and text requests */
    void *answer;        /* first rule entry, or the rule text */
    uint16_t reserved12;
    uint16_t checkMode;  /* answer of the mode query: 3, 4 or 5 */
    int32_t status1;
    int32_t status2;
    int32_t status3;
};
static_assert(sizeof(PRRuleBlock) == 28, "rule block size");
static_assert(offsetof(PRRuleBlock, answer) == 8 && offsetof(PRRuleBlock, checkMode) == 14 &&
                  offsetof(PRRuleBlock, status1) == 16,
              "rule block layout");

#endif
