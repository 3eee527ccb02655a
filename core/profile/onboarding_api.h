#pragma once

// The preset lists the chat offers to new users (reminders and notebooks).

#include "profile_records.h"
#include "result.h"

#include <QCoro/QCoroTask>

namespace kiwa::core {

class HttpClient;

class OnboardingApi {
public:
    explicit OnboardingApi(HttpClient& http)
        : m_http(http) {}

    QCoro::Task<Result<OnboardingPresets>> fetchReminderPresets();
    QCoro::Task<Result<OnboardingPresets>> fetchNotebookPresets();

private:
    HttpClient& m_http;
};

} // namespace kiwa::core
