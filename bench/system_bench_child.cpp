// The child process of the system benchmark.
//   system_bench_child exit                 ends at once with 0
//   system_bench_child lib|raw REQ ANS N    answers N requests on two named events,
//                                           through the library or the raw calls
#include "quorvex_system.h"
#include "host_support.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns 10 when an event cannot be opened, 11 when a request does not come within 30 seconds or
// an answer cannot be signalled, and 0 after n answers.
int AnswerWithLibrary(const std::wstring& requestName, const std::wstring& answerName, int n)
{
    CSynchEvent request;
    CSynchEvent answer;
    if (!request.Open(requestName.c_str()) || !answer.Open(answerName.c_str()))
        return 10;
    for (int i = 0; i < n; ++i) {
        // The answer is set only after a request was received. The time limit ends the child if
        // the parent stops asking.
        if (!request.WaitOne(30000) || !answer.SetEvent())
            return 11;
    }
    request.Close();
    answer.Close();
    return 0;
}

int AnswerWithRawCalls(const std::wstring& requestName, const std::wstring& answerName, int n)
{
    // Opens only existing events, so the parent must have created both before it starts this
    // process.
    HANDLE request = OpenEventW(EVENT_ALL_ACCESS, FALSE, requestName.c_str());
    HANDLE answer = OpenEventW(EVENT_ALL_ACCESS, FALSE, answerName.c_str());
    if (!request || !answer)
        return 10;
    for (int i = 0; i < n; ++i) {
        // Any result but WAIT_OBJECT_0, a timeout included, ends the loop before an answer is
        // given.
        if (WaitForSingleObject(request, 30000) != WAIT_OBJECT_0 || !SetEvent(answer))
            return 11;
    }
    CloseHandle(request);
    CloseHandle(answer);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Tested before the count of arguments, which would reject this form. Nothing else runs, so
    // the parent times little more than the launch itself.
    if (argc == 2 && std::strcmp(argv[1], "exit") == 0)
        return 0;
    if (argc != 5)
        return 2;
    const std::wstring requestName = qtest::Wide(argv[2]);
    const std::wstring answerName = qtest::Wide(argv[3]);
    // Text that is not a number gives 0, and then no request is awaited.
    const int n = std::atoi(argv[4]);
    if (std::strcmp(argv[1], "lib") == 0)
        return AnswerWithLibrary(requestName, answerName, n);
    if (std::strcmp(argv[1], "raw") == 0)
        return AnswerWithRawCalls(requestName, answerName, n);
    return 3;
}
