// The engine settings the window applies to its web view: exactly one setting moves
// away from WebKit's defaults, and the one engine switch is set on X11 unless the user
// set it. Runs under its own Xvfb (see CMakeLists.txt): WebKit's settings read GTK's.
#include "platform/linux/engine_settings.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace cdm::gtk {
namespace {

constexpr const char* kSwitch = "WEBKIT_DISABLE_DMABUF_RENDERER";

class EngineSettings : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display"; }
};

// The names of the properties whose values differ between two settings objects.
std::vector<std::string> differing_properties(WebKitSettings* a, WebKitSettings* b) {
    std::vector<std::string> names;
    guint count = 0;
    GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(a), &count);
    for (guint i = 0; i < count; ++i) {
        GParamSpec* param = specs[i];
        if (!(param->flags & G_PARAM_READABLE)) continue;
        GValue va = G_VALUE_INIT, vb = G_VALUE_INIT;
        g_value_init(&va, param->value_type);
        g_value_init(&vb, param->value_type);
        g_object_get_property(G_OBJECT(a), param->name, &va);
        g_object_get_property(G_OBJECT(b), param->name, &vb);
        if (g_param_values_cmp(param, &va, &vb) != 0) names.emplace_back(param->name);
        g_value_unset(&va);
        g_value_unset(&vb);
    }
    g_free(specs);
    return names;
}

TEST_F(EngineSettings, OnlyTheHardwareAccelerationPolicyMovesAwayFromTheDefaults) {
    WebKitSettings* defaults = webkit_settings_new();
    WebKitSettings* tuned = webkit_settings_new();
    apply_engine_settings(tuned);

    EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(tuned), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    EXPECT_EQ(differing_properties(defaults, tuned), std::vector<std::string>{"hardware-acceleration-policy"});

    apply_engine_settings(nullptr);  // no view, nothing to do
    g_object_unref(tuned);
    g_object_unref(defaults);
}

TEST_F(EngineSettings, TheRendererSwitchIsSetOnX11UnlessTheUserSetIt) {
    struct Case {
        const char* before;  // nullptr: not set
        const char* after;
    };
    for (const Case& c : {Case{nullptr, "1"}, Case{"0", "0"}, Case{"1", "1"}}) {
        if (c.before)
            g_setenv(kSwitch, c.before, TRUE);
        else
            g_unsetenv(kSwitch);
        prepare_engine_environment();
        const char* value = g_getenv(kSwitch);
        ASSERT_NE(value, nullptr) << "before: " << (c.before ? c.before : "(unset)");
        EXPECT_STREQ(value, c.after) << "before: " << (c.before ? c.before : "(unset)");
    }
    g_unsetenv(kSwitch);
}

}  // namespace
}  // namespace cdm::gtk
