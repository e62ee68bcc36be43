#include "quorvex/stream.hpp"

#include <cstdio>
#include <string>

int main()
{
    quorvex::com_ptr<CStream> stream = quorvex::make_stream(0, 65536);
    {
        // The writer holds the position and the end until it goes.
        quorvex::stream_writer out(stream);
        for (unsigned long i = 0; i < 1000; ++i)
            out.write(i);
        out.write(std::string_view("end"));  // the characters, no terminator
        out.write(2.5);
    }  // the position and the end are stored back here
    stream->SeekToBegin();
    unsigned long sum = 0;
    std::string tail;
    double last = 0;
    bool threw = false;
    {
        quorvex::stream_reader in(stream);
        unsigned long value = 0;
        while (sum < 499500 && in.read(value) == S_OK)  // S_FALSE at the end
            sum += value;
        in.read(tail, 3);
        in.read(last);
        try {
            in.get_byte();  // at the end: throws the int -1, as GetByte does
        } catch (int) {
            threw = true;
        }
    }
    std::printf("sum=%lu tail=%s last=%g length=%lu\n", sum, tail.c_str(), last, stream->GetEndPos());
    return sum == 499500 && tail == "end" && last == 2.5 && threw && stream->GetEndPos() == 4011 ? 0 : 1;
}
