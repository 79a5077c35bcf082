/* The table of one-instruction functions that the emitter's semantic
 * generator writes: ARM and Thumb loads, stores, swaps, multiplies, data
 * processing, PSR and block transfers, each lowered as the body of its own
 * function at its own guest address. A runner executes each from random
 * states in User, IRQ, SVC and System mode and compares with the
 * interpreter. */
#ifndef HALVANE_TESTS_EMIT_SEMANTIC_TABLE_H
#define HALVANE_TESTS_EMIT_SEMANTIC_TABLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EmitSemanticCase {
    uint32_t raw;   /* the encoding (Thumb: the halfword) */
    uint32_t thumb; /* 1 Thumb, 0 ARM */
    uint32_t pc;    /* where the instruction is placed */
    uint32_t base;  /* the transfer base when not 0 (an IO register), else random */
    void (*fn)(void);
} EmitSemanticCase;

extern const EmitSemanticCase emit_semantic_cases[];
extern const uint32_t emit_semantic_case_count;

#ifdef __cplusplus
}
#endif

#endif
