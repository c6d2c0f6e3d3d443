/* The zlib floor: what genzov's container costs at least. Reads the payload (the
 * records genzov compresses), deflates it at level 6 as one zlib stream, takes the
 * MD5 digest of the compressed bytes and writes them and the digest to a file.
 * Usage: zlib_floor PAYLOAD OUTPUT */
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>

#include <md5.h>
#include <zlib.h>

static unsigned char* read_all(const char* path, size_t* size) {
    FILE* in = fopen(path, "rb");
    if (in == NULL || fseek(in, 0, SEEK_END) != 0) {
        return NULL;
    }
    long length = ftell(in);
    rewind(in);
    unsigned char* bytes = malloc(length > 0 ? (size_t)length : 1);
    if (bytes == NULL || fread(bytes, 1, (size_t)length, in) != (size_t)length) {
        return NULL;
    }
    fclose(in);
    *size = (size_t)length;
    return bytes;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: zlib_floor PAYLOAD OUTPUT\n");
        return 2;
    }
    size_t size = 0;
    unsigned char* payload = read_all(argv[1], &size);
    if (payload == NULL) {
        perror(argv[1]);
        return 1;
    }
    uLongf bound = compressBound((uLong)size);
    unsigned char* compressed = malloc(bound);
    z_stream stream = {0};
    if (compressed == NULL || deflateInit(&stream, 6) != Z_OK) {
        return 1;
    }
    stream.next_in = payload;
    stream.avail_in = (uInt)size;
    stream.next_out = compressed;
    stream.avail_out = (uInt)bound;
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        return 1;
    }
    size_t length = stream.total_out;
    deflateEnd(&stream);
    unsigned char digest[16];
    MD5_CTX context;
    MD5Init(&context);
    MD5Update(&context, compressed, length);
    MD5Final(digest, &context);
    FILE* out = fopen(argv[2], "wb");
    if (out == NULL || fwrite(digest, 1, sizeof digest, out) != sizeof digest ||
        fwrite(compressed, 1, length, out) != length || fclose(out) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
