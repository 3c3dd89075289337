#pragma once

#include <exception>
#include <utility>

// What `call` returns, or `failureResult` when it raised: to the panel a
// request that raised (no numeric address, a transport or reply error) is a
// failed request like any other. Callers that do not use the result still
// name the failure it would count as.
template <class Call, class Result>
Result resultOr(Call&& call, Result failureResult)
{
    try {
        return std::forward<Call>(call)();
    } catch (const std::exception&) {
        return failureResult;
    }
}
