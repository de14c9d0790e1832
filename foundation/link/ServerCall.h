#pragma once
// The one-value read-back of a server: call the slot, raise its failure in
// the caller, hand back the value it delivered.

#include "platform/instrument/OleError.h"

template <class Server, class T>
[[nodiscard]] T AskServer(Server& server, HRESULT (Server::*slot)(T&))
{
    T value{};
    OleCheck((server.*slot)(value));
    return value;
}
