// The engine settings the window applies to its web view: exactly one setting moves
// away from WebKit's defaults, and no engine switch is set without a display.
#include "platform/linux/engine_settings.hpp"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace cdm::gtk {
namespace {

// The names of the properties whose values differ between two settings objects.
std::vector<std::string> differing_properties(WebKitSettings* a, WebKitSettings* b) {
    std::vector<std::string> names;
    guint count = 0;
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(a), &count);
    for (guint i = 0; i < count; ++i) {
        GParamSpec* spec = specs[i];
        if (!(spec->flags & G_PARAM_READABLE)) continue;
        GValue va = G_VALUE_INIT, vb = G_VALUE_INIT;
        g_value_init(&va, spec->value_type);
        g_value_init(&vb, spec->value_type);
        g_object_get_property(G_OBJECT(a), spec->name, &va);
        g_object_get_property(G_OBJECT(b), spec->name, &vb);
        if (g_param_values_cmp(spec, &va, &vb) != 0) names.emplace_back(spec->name);
        g_value_unset(&va);
        g_value_unset(&vb);
    }
    g_free(specs);
    return names;
}

TEST(EngineSettings, OnlyTheHardwareAccelerationPolicyMovesAwayFromTheDefaults) {
    WebKitSettings* defaults = webkit_settings_new();
    WebKitSettings* tuned = webkit_settings_new();
    apply_engine_settings(tuned);

    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(tuned), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    EXPECT_EQ(differing_properties(defaults, tuned), std::vector<std::string>{"hardware-acceleration-policy"});

    apply_engine_settings(nullptr);  // no view, nothing to do
    g_object_unref(tuned);
    g_object_unref(defaults);
}

TEST(EngineSettings, NoEngineSwitchIsSetWithoutADisplay) {
    g_unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
    ASSERT_EQ(gdk_display_get_default(), nullptr);  // GTK was never initialised here
    prepare_engine_environment();
    EXPECT_EQ(g_getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), nullptr);
}

}  // namespace
}  // namespace cdm::gtk
