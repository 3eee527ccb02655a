/*
 * Fetches the reminder and notebook preset lists with one GET each, and validates both answers
 * against the same onboardingPresetsSchema, so both come back with the same record shape.
 */
#include "onboarding_api.h"

#include "http_client.h"
#include "im/api_support.h"

namespace kiwa::core {

QCoro::Task<Result<OnboardingPresets>> OnboardingApi::fetchReminderPresets() {
    auto task = m_http.get(QStringLiteral("/api/onboarding/reminder-presets"));
    const Result<QJsonValue> data = co_await task;
    co_return api::validate(onboardingPresetsSchema, data);
}

QCoro::Task<Result<OnboardingPresets>> OnboardingApi::fetchNotebookPresets() {
    auto task = m_http.get(QStringLiteral("/api/onboarding/notebook-presets"));
    const Result<QJsonValue> data = co_await task;
    co_return api::validate(onboardingPresetsSchema, data);
}

} // namespace kiwa::core
