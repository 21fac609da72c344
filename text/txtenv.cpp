/* Creation and destruction of text environments. Creation either completes or gives
 * back everything it took. */
#include "text/txtenv.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "text/acorrect.h"
#include "base/base.h"
#include "fills/fills.h"
#include "text/proofmgr.h"
#include "resources/resource.h"
#include "text/txtstyle.h"
#include "drawing/drawing.h"
#include "metafile/players/players.h"

namespace {

// The step at which CreateTextEnvironment behaves as if it had failed; 0 matches none, as the
// steps count from 1. The value holds for later calls too, until it is set again.
int g_failStep = 0;

bool Fails(int step) { return g_failStep == step; }

}  // namespace

void TextEnvFailStep(int step) { g_failStep = step; }

// Both profile entries must agree: the language jpn, in upper or lower case, with another country
// gives 0, and so does a missing entry.
int TextJapaneseLocale() {
    char language[21] = {0};
    GetProfileStringA("intl", "sLanguage", "not found", language, sizeof language);
    if (_stricmp(language, "jpn") != 0) return 0;
    return GetProfileIntA("intl", "iCountry", -1) == 81 ? 1 : 0;
}

// Without a callback the answer is 0, which a caller testing a bit reads as no.
int TextAskClient(const TextEnvironment *environment, uint32_t code, int32_t *data) {
    if (!environment || !environment->descriptor.callback) return 0;
    return environment->descriptor.callback(nullptr, TEXT_CLIENT_MESSAGE, code, data);
}

namespace {

// Only a manager marked by ownership bit 1 is closed and deleted; the pointer is cleared either
// way.
void CloseProofing(TextEnvironment *env) {
    if (env->proofingManager && (env->ownership & 1)) {
        env->proofingManager->CloseSession();
        delete env->proofingManager;
    }
    env->proofingManager = nullptr;
}

}  // namespace

// A failure up to step 6 undoes the earlier steps on the spot; a later one falls through to the
// common clean-up at the end. The descriptor is written to as well as read, since an own style
// table is handed back in it.
TextEnvironment *CreateTextEnvironment(TextClientDescriptor *descriptor) {
    if (!descriptor) return nullptr;
    // 1. The fill library.
    if (Fails(1) || !InitFillOutlineDefaults()) return nullptr;
    // 2. The environment.
    TextEnvironment *env = Fails(2) ? nullptr : new (std::nothrow) TextEnvironment;
    if (!env) {
        ExitFillOutlineLibrary();
        return nullptr;
    }
    // The clean-up relies on null pointers and clear flags for whatever was not reached.
    std::memset(env, 0, sizeof *env);
    env->descriptor = *descriptor;
    // 3. The proofing manager.
    env->proofingManager = Fails(3) ? nullptr : new (std::nothrow) CProofMgr;
    if (!env->proofingManager) {
        delete env;
        ExitFillOutlineLibrary();
        return nullptr;
    }
    env->proofingManager->SetOptions(reinterpret_cast<void *>(descriptor->callback), 1);
    env->ownership |= 1;
    // 4. Japanese mode.
    if (TextJapaneseLocale()) env->envFlags |= TEXT_ENV_JAPANESE;
    // 5. Who manages styles.
    env->styleTable = descriptor->styleTable;
    if (TextAskClient(env, TEXT_ASK_STYLE_MODE, nullptr) & 1) {
        env->envFlags |= TEXT_ENV_CLIENT_STYLES;
        env->styleTable = nullptr;
    }
    // 6. An own style table when the client brought none.
    bool madeTable = false;
    if (!(env->envFlags & TEXT_ENV_CLIENT_STYLES) && !descriptor->styleTable) {
        TextStyleTable *table = Fails(6) ? nullptr : new (std::nothrow) TextStyleTable;
        if (!table || !ResetTextStyleTable(table) || !CreateDefaultTextStyle(table)) {
            delete table;
            CloseProofing(env);
            delete env;
            ExitFillOutlineLibrary();
            return nullptr;
        }
        env->styleTable = table;
        // A second environment created from this descriptor finds a table there and shares it
        // without owning it. The pointer is good only while the environment that made the table
        // lives.
        descriptor->styleTable = table;
        env->descriptor.styleTable = table;
        env->envFlags |= TEXT_ENV_OWNS_STYLES;
        madeTable = true;
    }
    // 7. The auto-correct list in the custom directory.
    char path[MAX_PATH + 64] = {0};
    CfgGetCustomDir(path, MAX_PATH);
    size_t length = std::strlen(path);
    // The length grows with the separator, C:\Custom going from 9 to 10, so that the size test for
    // the file name counts it.
    if (length && path[length - 1] != '\\' && length + 1 < sizeof path) {
        path[length++] = '\\';
        path[length] = 0;
    }
    const char *file = LoadStr(IDS_ACORRECT_FILE_NAME);
    if (file && length + std::strlen(file) < sizeof path) std::strcat(path, file);
    env->autoCorrect = Fails(7) ? nullptr : LoadAutoCorrectList(path);
    // 8. The layout context and the drawing interface.
    bool udxStarted = false;
    if (env->autoCorrect) {
        env->layoutContext = CreateTextLayoutContext(env);
        // This start comes last, so no failure path has to stop it; DestroyTextEnvironment does.
        if (env->layoutContext) udxStarted = !Fails(8) && UdxStartMetafiles() != 0;
    }
    if (env->autoCorrect && env->layoutContext && udxStarted) return env;

    // Clean-up. The table pointer handed to the caller would dangle once the table
    // goes, so it is taken back too.
    DestroyTextLayoutContext(env->layoutContext);
    env->layoutContext = nullptr;
    if (env->autoCorrect) FreeAutoCorrectList(env->autoCorrect);
    env->autoCorrect = nullptr;
    if (madeTable) {
        delete env->styleTable;
        env->styleTable = nullptr;
        // The environment's own pointer is null by now, so its descriptor copy tells whether the
        // caller still holds the deleted table.
        if (descriptor->styleTable == env->descriptor.styleTable) descriptor->styleTable = nullptr;
    }
    CloseProofing(env);
    delete env;
    ExitFillOutlineLibrary();
    return nullptr;
}

// Must run once for each environment created, as it balances one start of the metafile interface
// and one of the fill library. A style table that the client brought is left to the client.
void DestroyTextEnvironment(TextEnvironment *env) {
    if (!env) return;
    UdxStopMetafiles();
    DestroyTextLayoutContext(env->layoutContext);
    env->layoutContext = nullptr;
    FreeAutoCorrectList(env->autoCorrect);
    env->autoCorrect = nullptr;
    // The own table holds fill and outline handles: it goes while the fill library
    // still runs.
    if (env->envFlags & TEXT_ENV_OWNS_STYLES) delete env->styleTable;
    env->styleTable = nullptr;
    CloseProofing(env);
    ExitFillOutlineLibrary();
    delete env;
}
