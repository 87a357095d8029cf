/* xvidcore.so: the Unix half of the xvidcore.dll bridge, calling Debian's libxvidcore. */
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <xvid.h>

#include "KvUnixSide.h"
#include "XvidBridgeCalls.h"

static xvid_plugin_func *const g_plugins[KV_XVID_PLUGIN_COUNT] = {
    [KV_XVID_PLUGIN_SINGLE] = xvid_plugin_single,
};

static KvNtStatus Global(void *args)
{
    KvXvidCall *call = args;
    call->result = xvid_global(call->handle, call->opt, call->param1, call->param2);
    return KV_STATUS_SUCCESS;
}

/* Runs XVID_ENC_CREATE on a copy whose plug-in array holds the Linux plug-ins named by the
 * PE half; an unknown plug-in fails the whole create before the encoder sees it. Plug-ins are
 * the only function pointers in xvid.h's records, so nothing else needs mapping. */
static int EncoderCreate(KvXvidCall *call)
{
    xvid_enc_create_t *create = call->param1;
    xvid_enc_create_t local;
    xvid_enc_plugin_t *plugins = NULL;
    size_t size = sizeof(local);
    int count, i, result;

    if (!create)
        return XVID_ERR_FAIL;
    /* Records of callers built against releases before 1.3 end before the 1.3 fields. */
    if (XVID_VERSION_MINOR(create->version) < 3)
        size = offsetof(xvid_enc_create_t, start_frame_num);
    memset(&local, 0, sizeof(local));
    memcpy(&local, create, size);
    count = local.num_plugins > 0 ? local.num_plugins : 0;
    if (count > 0) {
        if (!create->plugins || !call->plugin_ids)
            return XVID_ERR_FAIL;
        plugins = calloc((size_t)count, sizeof(*plugins));
        if (!plugins)
            return XVID_ERR_MEMORY;
        for (i = 0; i < count; ++i) {
            int id = call->plugin_ids[i];
            if (id <= KV_XVID_PLUGIN_UNKNOWN || id >= KV_XVID_PLUGIN_COUNT || !g_plugins[id]) {
                free(plugins);
                return XVID_ERR_FAIL;
            }
            plugins[i].func = g_plugins[id];
            plugins[i].param = create->plugins[i].param;
        }
        local.plugins = plugins;
    }
    result = xvid_encore(call->handle, XVID_ENC_CREATE, &local, call->param2);
    free(plugins);
    create->handle = local.handle; /* the record's only output */
    return result;
}

static KvNtStatus Encore(void *args)
{
    KvXvidCall *call = args;
    if (call->opt == XVID_ENC_CREATE)
        call->result = EncoderCreate(call);
    else
        call->result = xvid_encore(call->handle, call->opt, call->param1, call->param2);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus Decore(void *args)
{
    KvXvidCall *call = args;
    call->result = xvid_decore(call->handle, call->opt, call->param1, call->param2);
    return KV_STATUS_SUCCESS;
}

static KvNtStatus PluginSingle(void *args)
{
    KvXvidCall *call = args;
    call->result = xvid_plugin_single(call->handle, call->opt, call->param1, call->param2);
    return KV_STATUS_SUCCESS;
}

KV_UNIX_CALL_TABLE = {
    [KV_XVID_CALL_GLOBAL] = Global,
    [KV_XVID_CALL_ENCORE] = Encore,
    [KV_XVID_CALL_DECORE] = Decore,
    [KV_XVID_CALL_PLUGIN_SINGLE] = PluginSingle,
};
