#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

// The error kinds of the whole program. The client raises them, operations refuse bad input with
// ArgumentError, and the screen kit turns any of them into a message.
namespace tamarel {

// The server answered with a status outside 200 to 299.
class ApiException : public std::runtime_error {
public:
    ApiException(int statusCode, std::string error, std::string message)
        : std::runtime_error(message), statusCode(statusCode), error(std::move(error)),
          message(std::move(message)) {}

    int statusCode;
    std::string error;
    std::string message;
};

// No usable answer: no connection, a time-out, a transport failure.
class OfflineException : public std::runtime_error {
public:
    OfflineException() : std::runtime_error("Sin conexión con el servidor.") {}
};

// The session cannot be renewed; the user must sign in again.
class SessionExpiredException : public std::runtime_error {
public:
    SessionExpiredException() : std::runtime_error("La sesión venció. Inicie sesión de nuevo.") {}
};

// A refused operation; its Spanish message is shown to the user unchanged.
class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const std::string& message) : std::invalid_argument(message) {}
};

// The device's own store could not do what was asked (the disk is full, another program holds
// the store, the file cannot be read); its Spanish message says what happened and what the user
// can do. Nothing of the refused work was written.
class LocalStoreException : public std::runtime_error {
public:
    explicit LocalStoreException(const std::string& message) : std::runtime_error(message) {}
};

} // namespace tamarel
