// The interpreter: its one operator table and the entry points.
#include "dlls/psimport/psinterpprivate.h"

namespace psinterp {
// Ties PostScript operator names to their C++ handlers and runs a whole document through them. An
// operator object holds an index into kOps, which OpCvs turns back into a name, so positions in
// the table carry meaning. PsRun sets up an interpreter, feeds it the text and turns the exception
// that ended the run, if there was one, into a PsOutcome. Stop, exit and quit are exceptions too
// and arrive here when nothing further in caught them. Whichever of these endings occurs, clips
// still pushed are handed back to the sink before the outcome is returned.
const OperatorEntry kOps[] = {
    {"pop", OpPop}, {"exch", OpExch}, {"dup", OpDup}, {"copy", OpCopy}, {"index", OpIndex}, {"roll", OpRoll},
    {"clear", OpClear}, {"count", OpCount}, {"mark", OpMark}, {"[", OpMark}, {"<<", OpMark}, {"]", OpArrayEnd},
    {">>", OpDictEnd}, {"cleartomark", OpClearToMark}, {"counttomark", OpCountToMark},
    {"add", OpAdd}, {"sub", OpSub}, {"mul", OpMul}, {"div", OpDiv}, {"idiv", OpIdiv}, {"mod", OpMod},
    {"abs", OpAbs}, {"neg", OpNeg}, {"ceiling", OpCeiling}, {"floor", OpFloor}, {"round", OpRound},
    {"truncate", OpTruncate}, {"sqrt", OpSqrt}, {"atan", OpAtan}, {"cos", OpCos}, {"sin", OpSin}, {"exp", OpExp},
    {"ln", OpLn}, {"log", OpLog}, {"rand", OpRand}, {"srand", OpSrand}, {"rrand", OpRrand},
    {"cvi", OpCvi}, {"cvr", OpCvr}, {"cvx", OpCvx}, {"cvlit", OpCvlit}, {"xcheck", OpXcheck}, {"cvn", OpCvn},
    {"cvs", OpCvs},
    {"eq", OpEq}, {"ne", OpNe}, {"gt", OpGt}, {"ge", OpGe}, {"lt", OpLt}, {"le", OpLe}, {"and", OpAnd},
    {"or", OpOr}, {"xor", OpXor}, {"not", OpNot}, {"bitshift", OpBitshift},
    {"exec", OpExec}, {"if", OpIf}, {"ifelse", OpIfelse}, {"for", OpFor}, {"repeat", OpRepeat}, {"loop", OpLoop},
    {"exit", OpExit}, {"forall", OpForall}, {"stopped", OpStopped}, {"stop", OpStop}, {"quit", OpQuit},
    {"dict", OpDict}, {"begin", OpBegin}, {"end", OpEnd}, {"def", OpDef}, {"load", OpLoad}, {"store", OpStore},
    {"where", OpWhere}, {"known", OpKnown}, {"undef", OpUndef}, {"currentdict", OpCurrentDict},
    {"countdictstack", OpCountDictStack}, {"maxlength", OpMaxLength}, {"bind", OpBind},
    {"array", OpArray}, {"string", OpString}, {"astore", OpAstore}, {"aload", OpAload}, {"get", OpGet},
    {"put", OpPut}, {"length", OpLength}, {"getinterval", OpGetInterval}, {"putinterval", OpPutInterval},
    {"type", OpType}, {"=", OpPopOne}, {"==", OpPopOne}, {"print", OpPopOne}, {"pstack", OpNothing},
    {"flush", OpNothing},
    {"matrix", OpMatrix}, {"identmatrix", OpIdentMatrix}, {"translate", OpTranslate}, {"scale", OpScale},
    {"rotate", OpRotate}, {"concat", OpConcat}, {"concatmatrix", OpConcatMatrix}, {"invertmatrix", OpInvertMatrix},
    {"currentmatrix", OpCurrentMatrix}, {"setmatrix", OpSetMatrix}, {"initmatrix", OpInitMatrix},
    {"defaultmatrix", OpDefaultMatrix}, {"transform", OpTransform}, {"itransform", OpItransform},
    {"dtransform", OpDtransform}, {"idtransform", OpIdtransform},
    {"gsave", OpGsave}, {"grestore", OpGrestore}, {"grestoreall", OpGrestoreAll}, {"save", OpSave},
    {"restore", OpRestore}, {"setgray", OpSetGray}, {"setrgbcolor", OpSetRgb}, {"setcmykcolor", OpSetCmyk},
    {"sethsbcolor", OpSetHsb}, {"currentgray", OpCurrentGray}, {"currentrgbcolor", OpCurrentRgb},
    {"setlinewidth", OpSetLineWidth}, {"currentlinewidth", OpCurrentLineWidth}, {"setlinecap", OpSetLineCap},
    {"setlinejoin", OpSetLineJoin}, {"setmiterlimit", OpSetMiterLimit}, {"setdash", OpSetDash},
    {"setflat", OpSetFlat},
    {"newpath", OpNewPath}, {"moveto", OpMoveTo}, {"rmoveto", OpRMoveTo}, {"lineto", OpLineTo},
    {"rlineto", OpRLineTo}, {"curveto", OpCurveTo}, {"rcurveto", OpRCurveTo}, {"arc", OpArc}, {"arcn", OpArcn},
    {"closepath", OpClosePath}, {"currentpoint", OpCurrentPoint}, {"pathbbox", OpPathBBox},
    {"flattenpath", OpFlattenPath}, {"fill", OpFill}, {"eofill", OpEoFill}, {"stroke", OpStroke},
    {"rectfill", OpRectFill}, {"rectstroke", OpRectStroke}, {"clip", OpClip}, {"rectclip", OpRectClip}, {"eoclip", OpEoClip},
    {"initclip", OpInitClip}, {"showpage", OpNothing},
};
// Taken from the table itself, so a new entry is counted without a second edit.
const size_t kOpCount = sizeof kOps / sizeof kOps[0];
}  // namespace psinterp

using namespace psinterp;

std::string PsOutcome::LogLine() const {
    // The line stays empty unless failed is set, whatever error and command hold.
    if (!failed) return std::string();
    return "%%[ Error: " + error + "; OffendingCommand: " + command + " ]%%";
}

std::vector<std::string> PsOperatorNames() {
    std::vector<std::string> out;
    // Table order is kept, so a name's position in the list equals the index its operator object
    // carries.
    for (size_t k = 0; k < kOpCount; ++k) out.push_back(kOps[k].name);
    return out;
}

PsOutcome PsRun(const char *text, size_t length, PsSink *sink, const PsLimits &limits) {
    PsOutcome outcome;
    Interp in;
    // The sink and the limits go in before Start, so nothing runs against default limits.
    in.sink = sink;
    in.lim = limits;
    try {
        in.Start();
        // A null text gets past this test only with length 0, as an empty document.
        if (!text && length) in.Fail("ioerror");
        // A text of exactly textBytes bytes still runs. ReadAll stops soon after passing the same
        // limit, so a longer file ends here as limitcheck and is not run cut short.
        if (length > limits.textBytes) in.Fail("limitcheck");
        in.RunText(text, length);
    } catch (const PsError &e) {
        // Errors that OpStopped handled never get this far; uncaught and fatal ones do.
        outcome.failed = 1;
        outcome.error = e.name;
        outcome.command = in.current;
    } catch (const ExitSignal &) {
        // LoopBody catches this signal inside a loop, so here the exit had no loop around it.
        outcome.failed = 1;
        outcome.error = "invalidexit";
        outcome.command = "exit";
    } catch (const StopSignal &) {
        // A stop with no enclosing stopped counts as a failed run, while a quit leaves the outcome
        // as success.
        outcome.failed = 1;
        outcome.error = "stop";
        outcome.command = "stop";
    } catch (const QuitSignal &) {
    } catch (const std::bad_alloc &) {
        // Exhausted heap memory is reported like a PostScript error, with the command that was
        // current.
        outcome.failed = 1;
        outcome.error = "VMerror";
        outcome.command = in.current;
    }
    // Clips still pushed go back, so the drawing context is left as it was found.
    while (in.gs.clips > 0) {
        // The count drops before the call and PopClip's result is ignored, so the loop ends even
        // if the sink reports a failure.
        --in.gs.clips;
        sink->PopClip();
    }
    // Filled in for failed runs as well as successful ones.
    outcome.operations = in.ops;
    return outcome;
}
