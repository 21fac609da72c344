// Control operators: exec, conditionals, loops and stopped.
#include "dlls/psimport/psinterpprivate.h"

namespace psinterp {

// ---- control ----
void OpExec(I &in) { in.Call(in.Pop(), -1); }
// The procedure lies above the boolean, so it is popped first even when it will not run.
void OpIf(I &in) {
    Obj proc = in.PopProc();
    if (in.PopBool()) in.Call(proc, -1);
}
// The false branch is on top of the stack, the true branch below it, the boolean lowest.
void OpIfelse(I &in) {
    Obj no = in.PopProc(), yes = in.PopProc();
    in.Call(in.PopBool() ? yes : no, -1);
}
// Runs the body once; false when it asked to leave the loop.
static bool LoopBody(I &in, const Obj &proc) {
    try {
        in.Call(proc, -1);
    } catch (const ExitSignal &) {
        // Only exit is turned into a result. Stop, quit and errors pass through the loop to
        // OpStopped or PsRun.
        return false;
    }
    return true;
}
void OpFor(I &in) {
    Obj proc = in.PopProc();
    Obj lim = in.Pop(), inc = in.Pop(), init = in.Pop();
    if (!IsNum(lim) || !IsNum(inc) || !IsNum(init)) in.Fail("typecheck");
    // The limit may still be real here: 1 1 3.5 pushes 1, 2 and 3.
    if (init.type == T_INT && inc.type == T_INT) {
        // The counter is 64 bits wide so that adding the step near INT32_MAX cannot overflow.
        long long v = init.i, step = inc.i;
        double limit = Num(in, lim);
        while (step >= 0 ? v <= limit : v >= limit) {
            in.Tick();
            // A real limit can lie beyond the integer range; the loop then ends instead of pushing
            // a truncated counter.
            if (v > INT32_MAX || v < INT32_MIN) break;
            in.Push(I::Int(static_cast<int32_t>(v)));
            if (!LoopBody(in, proc)) break;
            v += step;
        }
        return;
    }
    // The counter accumulates in single precision, so rounding decides whether the limit itself is
    // reached: 0 0.1 1 runs ten times, because the tenth sum lands just above 1.
    float v = static_cast<float>(Num(in, init)), step = static_cast<float>(Num(in, inc));
    float limit = static_cast<float>(Num(in, lim));
    while (step >= 0 ? v <= limit : v >= limit) {
        in.Tick();
        in.PushNum(v);
        if (!LoopBody(in, proc)) break;
        v += step;
    }
}
void OpRepeat(I &in) {
    Obj proc = in.PopProc();
    long long n = in.PopInt();
    if (n < 0) in.Fail("rangecheck");
    for (long long k = 0; k < n; ++k) {
        // Charged once per pass, so a loop with an empty body still counts as work.
        in.Tick();
        if (!LoopBody(in, proc)) break;
    }
}
void OpLoop(I &in) {
    Obj proc = in.PopProc();
    while (true) {
        in.Tick();
        if (!LoopBody(in, proc)) break;
    }
}
void OpExit(I &) { throw ExitSignal(); }
void OpStop(I &) { throw StopSignal(); }
void OpQuit(I &) { throw QuitSignal(); }
void OpStopped(I &in) {
    Obj proc = in.Pop();
    // Remembered because a body cut short may leave dictionaries it began on the stack.
    size_t depth = in.dstack.size();
    try {
        in.Call(proc, -1);
    } catch (const StopSignal &) {
        // Cuts back to the old depth but never grows: from depth 5, a body that left 7 gives 5 and
        // one that left 3 stays at 3. The two lowest dictionaries remain. Operands are left as
        // they were.
        in.dstack.resize(std::max<size_t>(2, std::min(depth, in.dstack.size())));
        in.Touch();
        in.Push(I::Bool(true));
        return;
    } catch (const PsError &e) {
        // Fatal errors go on to PsRun, so a document cannot catch them.
        if (e.fatal) throw;
        in.dstack.resize(std::max<size_t>(2, std::min(depth, in.dstack.size())));
        in.Touch();
        in.Push(I::Bool(true));
        return;
    }
    in.Push(I::Bool(false));
}
void OpForall(I &in) {
    Obj proc = in.PopProc(), c = in.Pop();
    if (c.type == T_ARRAY) {
        for (uint32_t k = 0; k < c.len; ++k) {
            in.Tick();
            // Elements are read as the loop reaches them, so the body can change later ones.
            in.Push(in.Elem(c, k));
            if (!LoopBody(in, proc)) break;
        }
    } else if (c.type == T_STRING) {
        for (uint32_t k = 0; k < c.len; ++k) {
            in.Tick();
            // The unsigned cast keeps bytes above 127 positive: 0xE9 is pushed as 233.
            in.Push(I::Int(static_cast<uint8_t>(in.Char(c, k))));
            if (!LoopBody(in, proc)) break;
        }
    } else if (c.type == T_DICT) {
        // Works on a copy, because the body may add or remove entries of the same dictionary and
        // invalidate a live iterator.
        std::vector<std::pair<int, Obj>> entries(in.dicts[c.i].map.begin(), in.dicts[c.i].map.end());
        for (auto &e : entries) {
            in.Tick();
            Obj key;
            key.type = T_NAME;
            key.i = e.first;
            in.Push(key);
            in.Push(e.second);
            if (!LoopBody(in, proc)) break;
        }
    } else {
        in.Fail("typecheck");
    }
}

}  // namespace psinterp
