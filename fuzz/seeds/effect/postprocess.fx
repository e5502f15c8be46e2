qxeffect 1
// "postprocess" in the namespace "fx.shaders": the output filter of the
// post-processor. The technique "Normal" copies the last full-screen result
// to the screen unchanged.
//
// The post-processor draws one quad with corners at x, y = +-4; every pass
// here stretches it over the whole render target. Texture coordinates move by
// half a texel so that each pixel samples its own texel centre.

param texture ScreenBuffer address=clamp filter=linear
param texture Original address=clamp filter=linear
shared param float time
param float2 inverseScreenSize

technique Normal
  pass Copy
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() { qx_FragColor = texture(ScreenBuffer, uv); }
    end
  end
end
